"""The baseline of the capture benchmarks: what a Python recorder built on
pynput and Pillow does per click (listener callback, ImageGrab of the
600 x 400 region around the pointer, JPEG save at quality 65) and per
whole-monitor capture (grab, Lanczos to 800 wide, JPEG save). Clicks are
injected with XTEST through python3-xlib and timed from the injection to
the saved file. Usage: capture_baseline.py clicks N DIR | monitor N DIR"""
import os
import sys
import threading
import time

from PIL import Image, ImageGrab
from pynput import mouse
from Xlib import X, display
from Xlib.ext import xtest


def percentile(values, p):
    values = sorted(values)
    return values[min(int(p * (len(values) - 1) + 0.5), len(values) - 1)]


def report(name, values):
    print("%s median_ms=%.3f p99_ms=%.3f n=%d" % (name, percentile(values, 0.5), percentile(values, 0.99), len(values)))


def clicks(count, out_dir):
    done = threading.Semaphore(0)
    counter = [0]

    def on_click(x, y, button, pressed):
        if not pressed:
            return
        counter[0] += 1
        left, top = max(0, x - 300), max(0, y - 200)
        image = ImageGrab.grab(bbox=(left, top, left + 600, top + 400))
        image.convert("RGB").save(os.path.join(out_dir, "click_%04d.jpg" % counter[0]), "JPEG", quality=65)
        done.release()

    listener = mouse.Listener(on_click=on_click)
    listener.start()
    listener.wait()
    d = display.Display()
    latencies = []
    for i in range(count):
        xtest.fake_input(d, X.MotionNotify, x=100 + (i % 50) * 4, y=100 + (i % 20) * 4)
        d.sync()
        start = time.perf_counter()
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.flush()
        if not done.acquire(timeout=10):
            print("click %d never arrived" % i, file=sys.stderr)
            os._exit(1)
        latencies.append((time.perf_counter() - start) * 1000)
        time.sleep(0.005)
    report("click_to_action", latencies)
    sys.stdout.flush()
    os._exit(0)  # pynput's stop() can hang under Xvfb


def monitor(count, out_dir):
    times = []
    for i in range(count):
        start = time.perf_counter()
        image = ImageGrab.grab().convert("RGB")
        width, height = image.size
        if width > 800:
            image = image.resize((800, height * 800 // width), Image.LANCZOS)
        image.save(os.path.join(out_dir, "monitor_%04d.jpg" % i), "JPEG", quality=65)
        times.append((time.perf_counter() - start) * 1000)
    report("whole_monitor", times)


if __name__ == "__main__":
    mode, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    (clicks if mode == "clicks" else monitor)(n, out)
