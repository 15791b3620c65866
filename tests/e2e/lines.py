"""The lines a child process writes to one stream, read by a thread of their own."""
import threading
import time


class Lines:
    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def wait(self, text, timeout):
        """Whether a line holding `text` comes within `timeout` seconds."""
        until = time.time() + timeout
        while time.time() < until:
            if self.count(text):
                return True
            time.sleep(0.05)
        return False

    def count(self, text):
        with self.lock:
            return sum(text in line for line in self.lines)

    def text(self):
        with self.lock:
            return "\n".join(self.lines)
