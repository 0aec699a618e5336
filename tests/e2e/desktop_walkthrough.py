"""The desktop program as a user meets it, on a virtual X display (run under xvfb-run).

Starts `orvelle L.jpg R.jpg`, presses F9, F7, Ctrl+Right and Z with xdotool, and reads the screen
after each: side by side shows the left image left of the right one, F7 shows the colour anaglyph,
Ctrl+Right turns it, and Z gives back the picture as it was before the turn. Then Space (answering No
to saving the change) shows the folder's next pair (x_l.jpg and x_r.jpg) and Backspace the first again. Last, two files dragged from
another program onto the window (the right one first) open as the pair, the left one on the left.

Usage: desktop_walkthrough.py ORVELLE DRAG_SOURCE WORK_FOLDER [SCREENSHOT_FOLDER]
"""
import os
import shutil
import subprocess
import sys
import time

from PIL import Image, ImageGrab

ORVELLE, DRAG_SOURCE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
SHOTS = sys.argv[4] if len(sys.argv) > 4 else None

# Flat colours far apart, and far from the toolbar's icons, so that neither JPEG's small errors nor
# the window's own pictures can be taken for them.
LEFT, RIGHT = (240, 140, 40), (40, 200, 120)
ANAGLYPH = (240, 200, 120)  # the colour anaglyph: red from the left image, green and blue from the right
NEXT_LEFT, NEXT_RIGHT = (60, 60, 230), (230, 60, 230)  # the folder's second pair
DROP_LEFT, DROP_RIGHT = (230, 230, 50), (50, 230, 230)   # the dropped pair


def near(pixel, colour, tolerance=30):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


def grab():
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")


def pixels_of(image, colour):
    """The positions of the pixels of `colour`, every fourth pixel each way."""
    width, height = image.size
    data = image.load()
    return [(x, y) for y in range(0, height, 4) for x in range(0, width, 4) if near(data[x, y], colour)]


def bbox(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def wait_for(what, condition, seconds=15):
    """Polls the screen until `condition(screen)` holds; fails the walkthrough after `seconds`."""
    deadline = time.time() + seconds
    while True:
        screen = grab()
        if condition(screen):
            return screen
        if time.time() > deadline:
            if SHOTS:
                screen.save(os.path.join(SHOTS, "failed.png"))
            sys.exit("FAILED: " + what)
        time.sleep(0.2)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def save(screen, name):
    if SHOTS:
        screen.save(os.path.join(SHOTS, name))


def main():
    os.makedirs(WORK, exist_ok=True)
    left, right = os.path.join(WORK, "L.jpg"), os.path.join(WORK, "R.jpg")
    Image.new("RGB", (400, 300), LEFT).save(left, quality=95)
    Image.new("RGB", (400, 300), RIGHT).save(right, quality=95)
    Image.new("RGB", (400, 300), NEXT_LEFT).save(os.path.join(WORK, "x_l.jpg"), quality=95)
    Image.new("RGB", (400, 300), NEXT_RIGHT).save(os.path.join(WORK, "x_r.jpg"), quality=95)
    env = dict(os.environ, ORVELLE_SETTINGS=os.path.join(WORK, "settings.conf"))
    program = subprocess.Popen([ORVELLE, left, right], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "orvelle"], check=True,
                       stdout=subprocess.DEVNULL, timeout=30)
        # The keys go to the window once it has the focus (there is no window manager to give it).
        screen = wait_for("the pair is shown", lambda s: pixels_of(s, LEFT) and pixels_of(s, RIGHT))
        x0, y0, x1, y1 = bbox(pixels_of(screen, LEFT) + pixels_of(screen, RIGHT))
        # A click between the two pictures, where it starts nothing.
        subprocess.run(["xdotool", "mousemove", str((x0 + x1) // 2), str((y0 + y1) // 2), "click", "1"], check=True)

        key("F9")
        screen = wait_for("side by side: the left image left of the right one",
                          lambda s: pixels_of(s, LEFT) and pixels_of(s, RIGHT)
                          and bbox(pixels_of(s, LEFT))[2] <= bbox(pixels_of(s, RIGHT))[0])
        save(screen, "side_by_side.png")

        key("F7")
        anaglyph = wait_for("F7: the colour anaglyph",
                            lambda s: len(pixels_of(s, ANAGLYPH)) > 1000 and not pixels_of(s, RIGHT))
        save(anaglyph, "anaglyph.png")
        before = bbox(pixels_of(anaglyph, ANAGLYPH))
        assert before[2] - before[0] > before[3] - before[1], before

        key("ctrl+Right")
        turned = wait_for("Ctrl+Right: the picture turned a quarter",
                          lambda s: (lambda b: b[3] - b[1] > b[2] - b[0])(bbox(pixels_of(s, ANAGLYPH))))
        save(turned, "turned.png")

        key("z")
        back = wait_for("Z: the picture before the turn",
                        lambda s: bbox(pixels_of(s, ANAGLYPH)) == before)
        save(back, "undone.png")
        if list(back.crop(before).getdata()) != list(anaglyph.crop(before).getdata()):
            sys.exit("FAILED: Z gave back another picture than the one before the turn")

        # The arrow keys move the right image: three steps left narrow the overlap the anaglyph shows.
        key("Left")
        key("Left")
        key("Left")
        moved = wait_for("Left x3: a narrower anaglyph",
                         lambda s: (lambda b: b[2] - b[0] < before[2] - before[0])(bbox(pixels_of(s, ANAGLYPH))))
        save(moved, "moved.png")
        moved_box = bbox(pixels_of(moved, ANAGLYPH))

        # K opens the easy adjustment with the left rotation in hand; three page steps turn it 3 degrees
        # and Return applies the turn, which leaves black corners where the turned picture is missing.
        key("k")
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Ajustement Facile"],
                               check=True, capture_output=True, text=True, timeout=30).stdout.split()
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], check=True,
                                  capture_output=True, text=True).stdout
        g = dict(line.split("=") for line in geometry.split())
        # A click on the preview, which takes no focus, gives the keys to the dialog.
        subprocess.run(["xdotool", "mousemove", str(int(g["X"]) + 60), str(int(g["Y"]) + 60), "click", "1"], check=True)
        key("Prior")
        key("Prior")
        key("Prior")
        time.sleep(1)
        save(grab(), "easy_adjustment.png")
        key("Return")
        wait_for("Return: the dialog closes",
                 lambda s: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Ajustement Facile"],
                                          stdout=subprocess.DEVNULL).returncode != 0)
        applied = wait_for("Return: the turned pair, with less of the flat anaglyph",
                           lambda s: 0 < len(pixels_of(s, ANAGLYPH)) < len(pixels_of(moved, ANAGLYPH)) - 20)
        save(applied, "easy_applied.png")
        # The closed dialog leaves no window with the focus: a click on the picture gives it back.
        subprocess.run(["xdotool", "mousemove", str((moved_box[0] + moved_box[2]) // 2),
                        str((moved_box[1] + moved_box[3]) // 2), "click", "1"], check=True)
        key("z")
        back = wait_for("Z: the pair before the easy adjustment",
                        lambda s: len(pixels_of(s, ANAGLYPH)) == len(pixels_of(moved, ANAGLYPH)))
        save(back, "easy_undone.png")
        if list(back.crop(moved_box).getdata()) != list(moved.crop(moved_box).getdata()):
            sys.exit("FAILED: Z after the easy adjustment gave back another picture")

        key("F9")
        wait_for("F9 again: side by side", lambda s: pixels_of(s, LEFT) and pixels_of(s, RIGHT))
        key("space")
        # The turn and its undo count as a change: the program asks whether to save it first.
        time.sleep(1)
        key("alt+n")
        screen = wait_for("Space: the folder's next pair, its left image on the left",
                          lambda s: pixels_of(s, NEXT_LEFT) and pixels_of(s, NEXT_RIGHT) and not pixels_of(s, LEFT)
                          and bbox(pixels_of(s, NEXT_LEFT))[2] <= bbox(pixels_of(s, NEXT_RIGHT))[0])
        save(screen, "next_pair.png")
        # Without a window manager the closed question leaves no window with the focus: a click gives
        # it back.
        subprocess.run(["xdotool", "mousemove", str((x0 + x1) // 2), str((y0 + y1) // 2), "click", "1"], check=True)
        key("BackSpace")
        wait_for("Backspace: the first pair again", lambda s: pixels_of(s, LEFT) and not pixels_of(s, NEXT_LEFT))

        # Two files dragged from another window, the right one first, and dropped on the picture.
        dropped = os.path.join(WORK, "dropped")
        os.makedirs(dropped)
        Image.new("RGB", (400, 300), DROP_LEFT).save(os.path.join(dropped, "d_l.jpg"), quality=95)
        Image.new("RGB", (400, 300), DROP_RIGHT).save(os.path.join(dropped, "d_r.jpg"), quality=95)
        source = subprocess.Popen([DRAG_SOURCE, "1100", "760", os.path.join(dropped, "d_r.jpg"),
                                   os.path.join(dropped, "d_l.jpg")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "drag-source"], check=True,
                           stdout=subprocess.DEVNULL, timeout=30)
            time.sleep(0.5)
            subprocess.run(["xdotool", "mousemove", "1150", "800", "mousedown", "1"], check=True)
            for x in range(1100, 400, -100):
                subprocess.run(["xdotool", "mousemove", str(x), str((y0 + y1) // 2)], check=True)
                time.sleep(0.2)
            subprocess.run(["xdotool", "mouseup", "1"], check=True)
            screen = wait_for("the dropped pair, its left file on the left",
                              lambda s: pixels_of(s, DROP_LEFT) and pixels_of(s, DROP_RIGHT)
                              and bbox(pixels_of(s, DROP_LEFT))[2] <= bbox(pixels_of(s, DROP_RIGHT))[0])
            save(screen, "dropped.png")
        finally:
            source.terminate()
            source.wait(timeout=10)
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
        shutil.rmtree(WORK, ignore_errors=True)
    print("walkthrough passed: side by side, colour anaglyph, turn, undo, arrow keys, easy adjustment and its undo, "
          "next and previous pair, dropped pair as shown on the screen")


main()
