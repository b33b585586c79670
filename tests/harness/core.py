"""Waiting and failing for the end-to-end tests: every wait polls a condition against a
deadline, and a test that cannot go on raises TestFailure with the reason. Checks gathers the
failures of assertions after which a test still goes on, to report them all at the end."""
import ctypes
import signal
import time


class TestFailure(Exception):
    pass


def wait_until(what, check, timeout=20.0, interval=0.05):
    """Calls check() until it gives a true value, which is returned; raises TestFailure naming
    `what` once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


class Checks:
    """The failed assertions of one test, in the order they failed."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def report(self, name):
        """Prints every failure and the verdict; returns the exit status for the test."""
        for failure in self.failures:
            print("FAILED:", failure)
        print(f"{name}: {'failed' if self.failures else 'passed'}")
        return 1 if self.failures else 0


def end_with_parent():
    """For preexec_fn: the kernel stops the child when the test process dies, even when that
    is killed outright (a ctest timeout)."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)
