"""End-to-end tests of the graphical host, run against the real executable
under a private X server (see hostdriver.py).

QUARROW_EXE is the product; QUARROW_E2E_HOST is the same host with a runner
that also knows test-sleep and test-touch, for commands of a known length.
"""

import json
import os
import subprocess
import threading
import time
import unittest

from hostdriver import HostError, HostSession, PlainHost, run_host_directly

QUARROW_EXE = os.environ.get("QUARROW_EXE", "")
E2E_HOST = os.environ.get("QUARROW_E2E_HOST", "")

ACCENT = (0x4C, 0x8D, 0xFF)
SPLASH_BACKGROUND = (0x17, 0x19, 0x1E)


def run_message(task_id, args, lane="control", timeout_ms=0):
    return {"type": "run", "id": task_id, "args": args, "lane": lane, "timeoutMs": timeout_ms}


class HostCommands(unittest.TestCase):
    """Commands the page runs through the host's task runner."""

    def start(self, exe=None, env_extra=None):
        host = HostSession(exe or E2E_HOST, args=["--gui"], start=False)
        self.addCleanup(host.stop)
        if env_extra:
            os.environ.update(env_extra)
            self.addCleanup(lambda: [os.environ.pop(k, None) for k in env_extra])
        host.start()
        host.wait_until_ready()
        return host

    def test_state_command_answers(self):
        host = self.start(QUARROW_EXE)
        host.post(run_message("e2e-state", "--ui state"))
        (result,) = host.wait_for_results(["e2e-state"])
        self.assertEqual(result["type"], "result")
        self.assertIsInstance(result["code"], int)
        reply = json.loads(result["out"])
        self.assertIn("ok", reply)
        self.assertNotIn("canceled", result)
        self.assertNotIn("timeout", result)

    def test_large_reply_reaches_the_page_whole_and_in_order(self):
        host = self.start()
        # 20,000 items are about 200 KB, fetched by address; 100 travel
        # inside the message. Both read the same once parsed.
        for count in (20000, 100):
            reply = host.execute_async(
                "const done = arguments[arguments.length - 1];"
                "window.toolHost.run(arguments[0]).then(r => {"
                "  const items = JSON.parse(r.out).items;"
                "  done({ code: r.code, length: r.out.length,"
                "         items: items.map(t => t.replace(/\\udcff/g, '<FF>')) }); });",
                f"--ui test-big {count}")
            self.assertEqual(reply["code"], 0)
            self.assertEqual(reply["items"], [f"{i}\u00e9<FF>" for i in range(count)])
        # The page's own start-up commands (its settings, the drive list) may
        # answer after the recorder is in place; only test-big's replies count.
        sent = [m for m in host.messages()
                if isinstance(m, dict) and m.get("type") == "result"
                and ("outUrl" in m or m.get("out", "").startswith('{"ok":true,"items":'))]
        self.assertEqual([("outUrl" in m, m["out"] == "") for m in sent], [(True, True), (False, False)])

    def test_control_lane_runs_in_arrival_order(self):
        host = self.start()
        host.post(run_message("first", "--ui test-sleep 400"))
        host.post(run_message("second", "--ui test-sleep 0"))
        results = host.wait_for_results(["first", "second"])
        self.assertEqual([r["id"] for r in results], ["first", "second"])
        self.assertEqual(json.loads(results[0]["out"]), {"slept": 400})
        self.assertEqual(results[1]["code"], 0)

    def test_query_lane_runs_beside_control_lane(self):
        host = self.start()
        host.post(run_message("slow-control", "--ui test-sleep 1500"))
        host.post(run_message("quick-query", "--ui test-sleep 50", lane="query"))
        (quick,) = host.wait_for_results(["quick-query"])
        # How soon it answers is measured in bench/host_lanes_bench.py.
        self.assertNotIn("slow-control", [m.get("id") for m in host.messages() if isinstance(m, dict)])
        self.assertEqual(quick["code"], 0)
        host.wait_for_results(["slow-control"])

    def test_cancel_of_queued_task_answers_at_once_and_skips_it(self):
        host = self.start()
        marker = os.path.join(host.root, "queued-ran")
        host.post(run_message("busy", "--ui test-sleep 800"))
        host.post(run_message("queued", f'--ui test-touch "{marker}"'))
        host.post({"type": "cancel", "id": "queued"})
        results = host.wait_for_results(["busy", "queued"])
        self.assertEqual([r["id"] for r in results], ["queued", "busy"])
        canceled = results[0]
        self.assertEqual((canceled["code"], canceled["out"], canceled.get("canceled")), (-2, "已取消", True))
        self.assertEqual(results[1]["code"], 0)
        # The control lane runs in arrival order: once a later task answered,
        # the worker has moved past the canceled one.
        host.post(run_message("after", "--ui test-sleep 0"))
        host.wait_for_results(["after"])
        self.assertFalse(os.path.exists(marker), "a canceled queued task was executed")

    def test_time_limit_answers_timeout(self):
        host = self.start()
        host.post(run_message("limited", "--ui test-sleep 2000", timeout_ms=100))
        (result,) = host.wait_for_results(["limited"])  # how soon: bench/host_lanes_bench.py
        self.assertEqual((result["code"], result["out"], result.get("timeout")), (-3, "执行超时", True))
        self.assertNotIn("canceled", result)
        # The command's own late answer is dropped. It comes when its 2 s
        # have passed, so there is nothing to wait for but time.
        time.sleep(2.2)
        self.assertEqual(len([m for m in host.messages() if isinstance(m, dict) and m.get("id") == "limited"]), 1)

    def test_closing_answers_queued_tasks(self):
        host = self.start(env_extra={"QUARROW_E2E_NO_CONFIRM": "1"})
        host.post(run_message("running", "--ui test-sleep 1500"))
        for n in (1, 2, 3):
            host.post(run_message(f"queued-{n}", "--ui test-sleep 0"))
        host.post("close")
        queued = host.wait_for_results(["queued-1", "queued-2", "queued-3"], timeout=5)
        self.assertEqual([r["id"] for r in queued], ["queued-1", "queued-2", "queued-3"])
        for r in queued:
            self.assertEqual((r["code"], r["out"]), (-4, "正在关闭，命令未执行"))
            self.assertNotIn("canceled", r)
        # A command sent while closing is refused the same way.
        host.post(run_message("late", "--ui test-sleep 0"))
        (late,) = host.wait_for_results(["late"], timeout=5)
        self.assertEqual(late["code"], -4)


class HostStart(unittest.TestCase):
    """Start-up, single instance, persistence and what the screen shows."""

    def test_second_start_hands_over_arguments(self):
        host = HostSession(QUARROW_EXE, args=["--gui", "first"])
        self.addCleanup(host.stop)
        host.wait_until_ready()
        self.assertEqual(host.execute("return window.__toolLaunchArgs"), "--gui first")

        second = run_host_directly(QUARROW_EXE, ["--gui", "two words", 'q"uote', ""], host.env)
        self.assertEqual(second.returncode, 0, second.stderr)  # how soon: bench/host_lanes_bench.py

        expected = '--gui "two words" "q\\"uote" ""'
        launch = host.wait_for_message(lambda m: m.get("type") == "launch" and m.get("args") != "--gui first")
        self.assertEqual(launch["args"], expected)
        self.assertEqual(host.execute("return window.__toolLaunchArgs"), expected)

    def test_placement_and_zoom_survive_restart(self):
        first = HostSession(QUARROW_EXE, args=["--gui"])
        self.addCleanup(first.stop)
        first.wait_until_ready()
        first.wait_until_shown()
        normal_width = first.execute("return window.innerWidth")
        first._call("POST", f"/session/{first.session}/window/rect", {"x": 120, "y": 60, "width": 960, "height": 700})
        time.sleep(0.3)
        # Ctrl+= zooms in one step (1.1), as in a browser.
        os.system(f"DISPLAY={first.display} xdotool key --clearmodifiers ctrl+equal >/dev/null 2>&1")
        zoomed_width = first.wait_for("var w = window.innerWidth; return w < arguments[0] * 0.99 ? w : 0",
                                      960 - 12)
        first.post("close")
        # The page prepares, answers close-ready and the host exits.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                first.execute("return 1", timeout=2)
                time.sleep(0.1)
            except Exception:
                break
        first.close_session()

        second = HostSession(QUARROW_EXE, args=["--gui"], display=first.display, root=first.root)
        self.addCleanup(second.stop)
        second.wait_until_ready()
        rect = second._call("GET", f"/session/{second.session}/window/rect")
        self.assertEqual((rect["x"], rect["y"], rect["width"], rect["height"]), (120, 60, 960, 700))
        self.assertEqual(second.execute("return window.innerWidth"), zoomed_width)
        self.assertLess(zoomed_width, normal_width * 960 / 880)

    def test_title_bar_drag_and_border_resize(self):
        host = PlainHost(QUARROW_EXE, args=["--gui"])
        self.addCleanup(host.stop)
        host.start()
        host.wait_until_shown()
        time.sleep(0.3)

        def press_and_drag(x, y, dx, dy):
            for step in (("mousemove", str(x), str(y)), ("mousedown", "1")):
                host.xdotool(*step)
                time.sleep(0.15)
            for n in range(1, 6):
                host.xdotool("mousemove", str(x + dx * n // 5), str(y + dy * n // 5))
                time.sleep(0.05)
            time.sleep(0.3)  # the last motion is applied before the release
            host.xdotool("mouseup", "1")
            time.sleep(0.4)

        x, y, width, height = host.window_rect()
        # An empty part of the page's title bar moves the window.
        press_and_drag(x + width // 2, y + 26, -100, -40)
        self.assertEqual(host.window_rect(), (x - 100, y - 40, width, height))
        # The 6-pixel border outside the page resizes it.
        x, y, width, height = host.window_rect()
        press_and_drag(x + width - 2, y + height - 2, 60, 40)
        self.assertEqual(host.window_rect(), (x, y, width + 60, height + 40))

    def test_splash_first_then_the_page(self):
        # Default placement: 880 x 660 centred on the 1280 x 800 screen, the
        # 440 x 196 splash centred on it.
        splash_left, splash_top = 200 + (880 - 440) // 2, 70 + (660 - 196) // 2

        def shows_splash(screen):
            return (screen.pixel(splash_left + 220, splash_top + 1) == ACCENT and
                    screen.pixel(splash_left + 300, splash_top + 150) == SPLASH_BACKGROUND)

        host = PlainHost(QUARROW_EXE, args=["--gui"])
        self.addCleanup(host.stop)
        shots = []
        done = threading.Event()

        def watch():
            while not done.is_set():
                try:
                    shots.append((time.monotonic(), host.screenshot()))
                except Exception:
                    pass

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            host.start()
            host.wait_until_shown()
        finally:
            done.set()
            watcher.join()
        # The window is revealed once the page has painted, so the first
        # screenshot after that shows the page, not an empty window.
        final = host.screenshot(os.path.join(host.root, "final.png"))
        page_colours = final.colours_in(200, 70, 880, 660)

        splash_seen = [t for t, s in shots if shows_splash(s)]
        self.assertTrue(splash_seen, f"no splash in {len(shots)} screenshots")
        self.assertGreater(len(page_colours), 20, "the window shows no page")
        self.assertFalse(shows_splash(final))
        # Before the splash nothing but one pixel of the hidden window may be
        # on screen.
        for t, screen in shots:
            if t < splash_seen[0]:
                self.assertLessEqual(len(screen.colours_in(200, 70, 880, 660, step=2)), 2)

if __name__ == "__main__":
    unittest.main()
