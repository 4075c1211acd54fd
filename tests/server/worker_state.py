"""What the server tests read of a worker process from /proc."""


def worker_sleeping(pid):
    """Whether a worker has taken its call and sleeps in it (not waits on its socket)."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return "sleep" in f.read()
    except OSError:
        return False
