"""Without an archive in its working folder the program says so and ends with 0. Its box,
up until answered, also shows that the harness's keys reach only the window they are
meant for: a key for a window that is gone is not typed into the box, and a key whose
window never appears fails the case with the window's name."""

import os
import subprocess
import threading
import time

import e2e

NO_VQZ = "No VQZ found! Did you unpack the ZIP correctly?"


class NoArchive(e2e.BrivetTestCase):
    def assert_no_vqz_box(self, result):
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.boxes, [NO_VQZ], result)
        self.assertEqual(result.exit_code, 0, result)

    def test_empty_folder(self):
        self.assert_no_vqz_box(self.run_brivet(timeout=30))

    def test_folder_without_a_vqz_file(self):
        # The archive still zipped, and names that only resemble an archive's.
        for name in ("demo.zip", "vqz", "demo.vqz.txt", "demo.vq"):
            with open(os.path.join(self.workdir, name), "wb") as f:
                f.write(b"not an archive")
        self.assert_no_vqz_box(self.run_brivet(timeout=30))

    def test_a_key_for_a_window_that_is_gone_is_not_typed_into_the_focused_one(self):
        # The box is left up (answer_boxes=False) and takes the focus.
        results = []
        run = threading.Thread(target=lambda: results.append(
            e2e.run_brivet(self.workdir, timeout=60, answer_boxes=False, out_dir=self.out_dir)))
        run.start()
        try:
            box = self.wait_for(lambda: (e2e.find_windows("^Error$") or [None])[-1], "the box to appear")
            self.wait_for(lambda: e2e.focused_window() == box, "the box to take the focus")

            # An id near the end of the range of the box's X client, which the client has not
            # used yet (the X server tells each client its range, 0x200000 ids here): nothing
            # is typed, the box stays up.
            gone = (box & ~0x1FFFFF) | 0x1FFFF0
            self.assertNotEqual(subprocess.run(["xwininfo", "-id", str(gone)], capture_output=True).returncode, 0)
            self.assertFalse(e2e.send_key("Return", gone, synthetic=False))
            time.sleep(2.0)
            self.assertEqual(e2e.find_windows("^Error$"), [box], "a key meant for another window closed the box")

            # Meant for the box, it closes it.
            self.assertTrue(e2e.send_key("Return", box, synthetic=False))
        finally:
            run.join()
        self.assert_no_vqz_box(results[0])

    def wait_for(self, probe, what, seconds=30.0):
        """probe()'s first true answer within seconds; fails the test naming what it waited for."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            answer = probe()
            if answer:
                return answer
            time.sleep(0.1)
        self.fail(f"waited {seconds:.0f} s for {what}")

    def test_a_key_whose_window_never_appears_fails_the_case_naming_it(self):
        with self.assertRaises(self.failureException) as caught:
            self.run_brivet(timeout=30, keys=[(0.0, "Escape", "^no such window$")])
        message = str(caught.exception)
        self.assertIn("key 'Escape' was never sent: no window named '^no such window$' appeared", message)
        self.assertIn(NO_VQZ, message)  # the run itself went as ever


if __name__ == "__main__":
    e2e.main()
