"""Client of the qor component server, standard library only.

Spawn a private server (``Client(command=["qor", "serve"])``) or connect to a running one
(``Client(socket_path=...)``), make instances with ``new(cls)`` and call their methods by name or
slot with ``instance.call(method, *args)``. Requests and answers are slist documents (``dumps``
and ``loads``); ``read_dataset`` reads a data set file of a library directory.
"""

import collections
import os
import select
import socket
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

XSI = "http://www.w3.org/2001/XMLSchema-instance"
_DECLARATION = '<?xml version="1.0" encoding="UTF-8" ?>\n'
_ROOT = ('<L xmlns:xsi="%s" xsi:noNamespaceSchemaLocation="slist.xsd">\n' % XSI)


class _NoneArgument:
    """An argument left out of a call (sent as an item named NONE)."""

    def __repr__(self):
        return "NONE"


NONE = _NoneArgument()
MISSING = None  # a missing number in a list


class SList(list):
    """A named list: a list of (name, value) pairs; value is str, float, None (missing) or SList."""

    def get(self, name, default=None):
        for n, v in self:
            if n is not None and n.upper() == name.upper():
                return v
        return default


_ATTRIBUTE_ESCAPES = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;",
                                    "\t": "&#9;", "\n": "&#10;", "\r": "&#13;"})


def _attribute(text):
    return text.translate(_ATTRIBUTE_ESCAPES)


def _cdata(text):
    if "]]>" in text or "\r" in text:
        text = text.replace("]]>", "]]]]><![CDATA[>").replace("\r", "]]>&#13;<![CDATA[")
    return "<![CDATA[" + text + "]]>"


class _Large(str):
    """A long text value of a document being made: encoded on its own, not copied into the
    rest of the document."""


_LARGE = 1 << 16


def _items(items, level, out):
    pad = "  " * level
    for name, value in items:
        attr = ' n="%s"' % _attribute(name) if name else ""
        if isinstance(value, (list, tuple)):
            if not value:
                out.append('%s<L%s xsi:nil="true" />\n' % (pad, attr))
            else:
                out.append("%s<L%s>\n" % (pad, attr))
                _items(value, level + 1, out)
                out.append("%s</L>\n" % pad)
        elif value is None:
            out.append('%s<N%s xsi:nil="true" />\n' % (pad, attr))
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            out.append("%s<N%s>%s</N>\n" % (pad, attr, repr(float(value))))
        else:
            text = str(value)
            if len(text) >= _LARGE and "]]>" not in text and "\r" not in text:
                out.append("%s<S%s><![CDATA[" % (pad, attr))
                out.append(_Large(text) if type(text) is str else text)
                out.append("]]></S>\n")
            elif text:
                out.append("%s<S%s>%s</S>\n" % (pad, attr, _cdata(text)))
            else:
                out.append('%s<S%s xsi:nil="true" />\n' % (pad, attr))


def _document(items):
    out = [_DECLARATION, _ROOT]
    _items(items, 1, out)
    out.append("</L>")
    return out


def dumps(items):
    """An slist document whose root holds the items ((name, value) pairs)."""
    return "".join(_document(items))


def _frame_parts(items):
    """The frame of a document (its UTF-8 bytes and a zero byte) in a few parts: each long
    text on its own, the pieces between them joined."""
    parts, run = [], []
    for piece in _document(items) + ["\0"]:
        if isinstance(piece, _Large):
            if run:
                parts.append("".join(run).encode("utf-8"))
                run = []
            parts.append(piece.encode("utf-8"))
        else:
            run.append(piece)
    parts.append("".join(run).encode("utf-8"))
    return parts


def _read_number(text):
    text = (text or "").strip()
    if text in ("", "."):
        return None
    if len(text) == 2 and text[0] == "." and (text[1].isalpha() or text[1] == "_"):
        return None
    return float(text)


def _element(e):
    attrib = e.attrib
    name = attrib.get("n")
    if name is None and attrib:
        for key, value in attrib.items():
            if key.startswith("n"):
                name = value
    tag = e.tag[:1]
    if tag == "L":
        return name, SList([_element(c) for c in e if c.tag[:1] in "LNS"])
    if tag == "N":
        return name, _read_number(e.text)
    return name, e.text or ""


def _first_items(items):
    """The first value of each name (upper case) and the last unnamed list of items."""
    first = {}
    unnamed = None
    for name, value in items:
        if name is None:
            if isinstance(value, list):
                unnamed = value
        else:
            first.setdefault(name.upper(), value)
    return first, unnamed


def _has_doctype(data):
    """Whether the prolog (what comes before the root element) holds a document type
    declaration; the same letters inside the document's texts are only text."""
    at = 0
    while True:
        while at < len(data) and data[at:at + 1] in (b" ", b"\t", b"\r", b"\n", b"\xef",
                                                       b"\xbb", b"\xbf"):
            at += 1
        if data.startswith(b"<?", at):
            close = b"?>"
        elif data.startswith(b"<!--", at):
            close = b"-->"
        else:
            return data.startswith(b"<!DOCTYPE", at)
        end = data.find(close, at)
        if end < 0:
            return False
        at = end + len(close)


def loads(text):
    """The items of an slist document (text or bytes): the root's children, or the root as one
    list."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    if _has_doctype(text):
        raise ValueError("an slist document may not hold a document type declaration")
    root = ElementTree.fromstring(text)
    if any(k == "{http://www.w3.org/2000/xmlns/}xsi" or k == "xmlns:xsi" for k in root.attrib) or \
            root.get("{%s}noNamespaceSchemaLocation" % XSI) is not None:
        return SList(_element(c) for c in root if c.tag[:1] in "LNS")
    return SList([_element(root)])


class Answer:
    """One answer: status 0 when the call ran (rc is its status), else 2 with a message.

    ``sent`` are the arguments of the request: an argument the server answers as SAME (a large
    one the call left as it came) is given back from them."""

    def __init__(self, text, sent=None):
        self._raw = text
        top, result = _first_items(loads(text))
        self.status = int(top.get("STATUS"))
        self.message = top.get("MESSAGE") or ""
        got, _ = _first_items(result or ())
        self.id = got.get("ID")
        self.instance = got.get("INSTANCE")
        rc = got.get("RC")
        self.rc = int(rc) if rc is not None else None
        self.text = got.get("RESULT") or ""
        self.arguments = [_argument_back(n, v, i, sent)
                          for i, (n, v) in enumerate(got.get("ARGS") or [])]
        self.events = [v for _, v in (got.get("EVENTS") or [])]
        self.log = got.get("LOG") or ""
        self.listing = got.get("LISTING") or ""
        self.document = None
        if self.text.startswith("<?xml"):
            try:
                self.document = loads(self.text)
            except (ElementTree.ParseError, ValueError):
                self.document = None

    @property
    def raw(self):
        """The answer document as it came (text)."""
        if isinstance(self._raw, (bytes, bytearray, memoryview)):
            self._raw = bytes(self._raw).decode("utf-8")
        return self._raw

    def __repr__(self):
        return "Answer(status=%r, rc=%r, text=%r, message=%r)" % (self.status, self.rc, self.text,
                                                                  self.message)


def _argument_back(name, value, position, sent):
    """An argument of an answer's ARGS: None for one left out, the argument sent for SAME."""
    if name == "NONE":
        return None
    if name == "SAME" and sent is not None and position < len(sent):
        back = sent[position]
        if back is NONE:
            return None
        if isinstance(back, (int, float)) and not isinstance(back, bool):
            return float(back)
        return SList(back) if isinstance(back, (list, tuple)) else back
    return value


def _argument(value):
    if value is NONE:
        return ("NONE", "")
    if isinstance(value, (list, tuple)):
        return (None, SList(value))
    return (None, value)


def request_items(cls=None, instance=None, method=None, slot=None, args=(), id=None, log=False,
                  listing=False, echo=False):
    items = []
    if id is not None:
        items.append(("ID", str(id)))
    if cls:
        items.append(("CLASS", cls))
    if instance:
        items.append(("INSTANCE", instance))
    if slot is not None:
        items.append(("SLOT", float(slot)))
    else:
        items.append(("METHOD", method))
    items.append(("ARGS", SList(_argument(a) for a in args)))
    if log:
        items.append(("LOG", 1.0))
    if listing:
        items.append(("LISTING", 1.0))
    if echo:
        items.append(("ECHO", 1.0))
    return items


class Client:
    """A connection to a server: a private one over stdio (command) or one on a socket."""

    def __init__(self, socket_path=None, command=None, timeout=60.0, stderr=None):
        self.timeout = timeout
        self.process = None
        self.sock = None
        self._buffer = bytearray()
        self._scanned = 0  # the buffer holds no zero byte before this
        # The arguments of each request sent and not answered yet, in order (None for a raw
        # frame): an answer's SAME arguments are given back from them.
        self._sent = collections.deque()
        self._chunk = bytearray(1 << 20)
        if socket_path:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(timeout)
            self.sock.connect(socket_path)
        else:
            self.process = subprocess.Popen(command or ["qor", "serve"], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=stderr)

    def _write(self, parts):
        for data in parts:
            if self.sock:
                self.sock.sendall(data)
            else:
                self.process.stdin.write(data)
        if not self.sock:
            self.process.stdin.flush()

    def send_raw(self, data):
        self._sent.extend([None] * data.count(b"\0"))
        self._write((data,))

    def send(self, **request):
        parts = _frame_parts(request_items(**request))
        self._sent.append(tuple(request.get("args", ())))
        self._write(parts)

    def _read(self):
        """Appends what the server sent (up to 1 MB) to the buffer; the count of bytes."""
        view = memoryview(self._chunk)
        if self.sock:
            n = self.sock.recv_into(view)
        else:
            fd = self.process.stdout.fileno()
            ready, _, _ = select.select([fd], [], [], self.timeout)
            if not ready:
                raise TimeoutError("no answer within %s seconds" % self.timeout)
            n = os.readv(fd, [view])
        self._buffer += view[:n]
        return n

    def receive(self):
        # Each read's bytes are searched once: a large answer that comes in many reads is
        # gathered in linear time.
        zero = self._buffer.find(b"\0", self._scanned)
        while zero < 0:
            self._scanned = len(self._buffer)
            if not self._read():
                raise EOFError("the server closed the connection")
            zero = self._buffer.find(b"\0", self._scanned)
        if zero + 1 == len(self._buffer):  # the usual case: the frame is all there is
            frame, self._buffer = self._buffer, bytearray()
            del frame[zero:]
        else:
            frame = self._buffer[:zero]
            del self._buffer[:zero + 1]
        self._scanned = 0
        return Answer(frame, self._sent.popleft() if self._sent else None)

    def request(self, **request):
        self.send(**request)
        return self.receive()

    def new(self, cls):
        answer = self.request(cls=cls, method="New")
        if answer.status != 0 or answer.rc != 0:
            raise RuntimeError("New %s failed: %s" % (cls, answer.message))
        return Instance(self, answer.instance)

    def close(self):
        if self.sock:
            self.sock.close()
        if self.process:
            self.process.stdin.close()
            self.process.wait(timeout=self.timeout)
            self.process.stdout.close()


class Instance:
    def __init__(self, client, id):
        self.client = client
        self.id = id

    def call(self, method, *args, log=False, listing=False, echo=False):
        """Calls a method by name (str) or slot (int); the Answer. A large argument the call
        leaves as it came is not sent back by the server (the answer gives back the one sent);
        echo=True asks for every argument back."""
        if isinstance(method, int):
            return self.client.request(instance=self.id, slot=method, args=args, log=log,
                                       listing=listing, echo=echo)
        return self.client.request(instance=self.id, method=method, args=args, log=log,
                                   listing=listing, echo=echo)

    def delete(self):
        return self.client.request(instance=self.id, method="Delete")


def read_dataset(path):
    """A data set file (.qor7bdat): (variables, rows); variables are (name, type, length),
    numbers are floats (missing values as None), characters are str without trailing blanks."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"QOR7BDAT":
        raise ValueError("not a data set file")
    version, bom, header_len, row_len, nvars, _, nobs = struct.unpack_from("<iIiiiiq", data, 8)
    if version != 1 or bom != 0x01020304:
        raise ValueError("damaged data set file")
    variables = []
    for i in range(nvars):
        at = 384 + 416 * i
        name_len = struct.unpack_from("<h", data, at + 32)[0]
        name = data[at:at + name_len].decode("utf-8")
        vtype = data[at + 34]
        length, offset = struct.unpack_from("<ii", data, at + 36)
        variables.append((name, "N" if vtype == 1 else "C", length, offset))
    if header_len + row_len * nobs > len(data):
        raise ValueError("damaged data set file")
    rows = []
    for r in range(nobs):
        base = header_len + row_len * r
        row = []
        for name, vtype, length, offset in variables:
            if vtype == "N":
                raw = data[base + offset:base + offset + 8]
                value = struct.unpack("<d", raw)[0]
                row.append(None if raw[6:8] == b"\xff\xff" else value)
            else:
                row.append(data[base + offset:base + offset + length].decode("utf-8").rstrip(" "))
        rows.append(row)
    return [(n, t, l) for n, t, l, _ in variables], rows
