"""A <video> element in the real web view plays and seeks a file that the
host's media server serves from a folder mapped through toolHost.mapFolder.

The clip is made at test time with GStreamer (gst-launch-1.0 from
gstreamer1.0-tools: VP8 in WebM, the format the web view's own GStreamer
back end plays); the test cannot run without the tool.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from hostdriver import HostSession, cannot_run

QUARROW_EXE = os.environ.get("QUARROW_EXE", "")
CLIP_NAME = "片段 1.webm"  # a blank and CJK characters: the URL must be encoded
CLIP_SECONDS = 5

FETCH = """
const done = arguments[arguments.length - 1];
fetch(arguments[0], {headers: arguments[1] ? {Range: arguments[1]} : {}, cache: 'no-store'})
  .then(async r => done({status: r.status, length: (await r.arrayBuffer()).byteLength}))
  .catch(e => done({error: String(e)}));
"""

START_VIDEO = """
const v = document.createElement('video');
v.id = 'e2eVideo';
v.muted = true;
v.preload = 'auto';
window.__e2eVideo = [];
for (const name of ['loadedmetadata', 'playing', 'seeked', 'error']) {
  v.addEventListener(name, () => window.__e2eVideo.push(name));
}
v.src = arguments[0];
document.body.appendChild(v);
v.play().catch(e => window.__e2eVideo.push('play:' + e.name));
return true;
"""


def make_clip(path):
    subprocess.run(
        ["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={CLIP_SECONDS * 30}", "pattern=ball", "!",
         "video/x-raw,width=320,height=240,framerate=30/1", "!", "vp8enc", "deadline=1", "keyframe-max-dist=15",
         "!", "webmmux", "!", "filesink", f"location={path}"],
        check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class MediaPlayback(unittest.TestCase):
    def test_video_plays_and_seeks_through_the_media_host(self):
        if not shutil.which("gst-launch-1.0"):
            cannot_run(self, "gst-launch-1.0 (gstreamer1.0-tools) is needed to make the clip")
        folder = tempfile.mkdtemp(prefix="quarrow-media-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        clip = os.path.join(folder, CLIP_NAME)
        make_clip(clip)
        size = os.path.getsize(clip)

        host = HostSession(QUARROW_EXE, args=["--gui"])
        self.addCleanup(host.stop)
        host.wait_until_ready()

        mapped = host.execute_async(
            "toolHost.mapFolder(arguments[0]).then(arguments[arguments.length - 1]);", clip)
        self.assertTrue(mapped.get("ok"), mapped)
        self.assertEqual(mapped.get("host"), "media.local")
        base = mapped["baseUrl"]
        self.assertRegex(base, r"^http://127\.0\.0\.1:\d+/[0-9a-f]{32}/1/$")
        url = host.execute("return arguments[0] + encodeURIComponent(arguments[1]);", base, CLIP_NAME)

        # The page may read ranges across origins, and only with the token.
        part = host.execute_async(FETCH, url, "bytes=0-99")
        self.assertEqual(part, {"status": 206, "length": 100})
        whole = host.execute_async(FETCH, url, None)
        self.assertEqual(whole["status"], 200)
        self.assertEqual(whole["length"], size)
        stranger = host.execute_async(FETCH, url.replace(base.split("/")[3], "0" * 32), None)
        self.assertEqual(stranger["status"], 404)

        host.execute(START_VIDEO, url)
        host.wait_for("const v = document.getElementById('e2eVideo');"
                      "return v.readyState >= 2 && !v.paused && v.currentTime > 0.3;", timeout=30)
        duration = host.execute("return document.getElementById('e2eVideo').duration;")
        self.assertAlmostEqual(duration, CLIP_SECONDS, delta=0.5)

        host.execute("document.getElementById('e2eVideo').currentTime = 3.5; return true;")
        host.wait_for("return window.__e2eVideo.includes('seeked');", timeout=20)
        position = host.execute("return document.getElementById('e2eVideo').currentTime;")
        self.assertGreaterEqual(position, 3.4)
        events = host.execute("return window.__e2eVideo;")
        self.assertNotIn("error", events)
        self.assertIn("playing", events)


if __name__ == "__main__":
    unittest.main()
