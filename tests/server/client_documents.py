"""Building request documents and reading answers as the server tests' clients do. Import it
after the client's folder is on sys.path (qorclient comes from there)."""

import qorclient


def doc(*items):
    return qorclient.dumps(list(items))


def result_list(answer):
    for name, value in answer.document or []:
        if name is None and isinstance(value, list):
            return value
    return None
