"""The window tells its web view's helper processes how to render through
the environment; programs it starts for the user ("打开位置" runs xdg-open
when no file manager answers on the session bus) must get the user's own
environment, without what the window added."""

import os
import shutil
import tempfile
import time
import unittest
from unittest import mock

from hostdriver import HostSession
from page_support import QUARROW_EXE

RENDERER_VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = f.read().decode(errors="replace").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


def descendants(pid):
    """Every process below pid, by the kernel's lists of children."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children = [int(child) for child in f.read().split()]
        except OSError:
            continue
        for child in children:
            found += [child] + descendants(child)
    return found


def descendant_named(pid, name):
    for child in descendants(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == name:
                    return child
        except OSError:
            pass
    return None


class HelperEnvironment(unittest.TestCase):
    def reveal_environments(self, user_value):
        """Starts the window with the variable as the user set it (None:
        unset), reveals a folder; the web process's and xdg-open's
        environments."""
        work = tempfile.mkdtemp(prefix="quarrow-e2e-env-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        recorded = os.path.join(bin_dir, "xdg-open.env")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nenv > "$0.env.part" && mv "$0.env.part" "$0.env"\n')
        os.chmod(opener, 0o755)

        overrides = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
                     "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus")}
        removed = [RENDERER_VARIABLE] if user_value is None else []
        if user_value is not None:
            overrides[RENDERER_VARIABLE] = user_value
        host = HostSession(QUARROW_EXE, args=["--gui"], start=False)
        self.addCleanup(host.stop)
        with mock.patch.dict(os.environ, overrides):
            for name in removed:
                os.environ.pop(name, None)
            host.start()
        host.wait_until_ready()

        web_process = descendant_named(host.driver.pid, "WebKitWebProces")
        self.assertIsNotNone(web_process, "no web process below the driver")
        web_environment = environment_of(web_process)

        host.execute("window.toolHost.run('--ui reveal --path \"' + arguments[0] + '\"'); return true", work)
        deadline = time.monotonic() + 15
        while not os.path.exists(recorded):
            self.assertLess(time.monotonic(), deadline, "xdg-open was not started")
            time.sleep(0.05)
        with open(recorded) as f:
            opener_environment = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        return web_environment, opener_environment

    def test_programs_for_the_user_get_the_users_environment(self):
        # (what the user set, what the web process sees, what xdg-open sees)
        for user_value, web_value, opener_value in ((None, "1", None), ("0", "0", "0")):
            with self.subTest(user_value=user_value):
                web, opener = self.reveal_environments(user_value)
                self.assertEqual(web.get(RENDERER_VARIABLE), web_value)
                self.assertEqual(opener.get(RENDERER_VARIABLE), opener_value)
                self.assertEqual(opener.get("DISPLAY"), web.get("DISPLAY"))


if __name__ == "__main__":
    unittest.main()
