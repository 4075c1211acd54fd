"""What the Risk component tests read from an answer: its result list and the names of a list."""


def result_list(answer):
    """The result list of an answer document (its unnamed list), or None."""
    for name, value in answer.document:
        if name is None and isinstance(value, list):
            return value
    return None


def names(items):
    return [n for n, _ in items]
