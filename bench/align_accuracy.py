"""Accuracy and speed of automatic alignment on real pairs with a known disturbance.

Each real pair of the corpus (two files, or the two frames of an MPO) has its right image turned,
scaled, shifted down and turned a little in perspective. Three aligners then align the disturbed
pair: orvelle-cli --auto-align, Hugin's align_image_stack and an OpenCV SIFT + RANSAC homography. The
vertical disparity left is measured with matches of another kind of feature (AKAZE), over the whole
picture: the mean and the median of |dy| in pixels, for the pair before the disturbance, after it, and
after each aligner. Times are wall clock: orvelle-cli's whole command and its alignment alone (the
same command with and without --auto-align), align_image_stack's whole command, OpenCV's alignment
inside this program (decoding excluded).

    align_accuracy.py ORVELLE_CLI CORPUS_FOLDER WORK_FOLDER
"""
import math
import os
import subprocess
import sys
import time

import cv2
import numpy as np
from PIL import Image

CLI, CORPUS, WORK = sys.argv[1:4]


def disturbance(w, h, turn, scale, shift, yaw):
    """The homography that takes the right image's points to where the disturbance moves them."""
    f = (w / 2) / math.tan(math.radians(27.2))
    k = np.array([[f, 0, w / 2], [0, f, h / 2], [0, 0, 1.0]])
    y = math.radians(yaw)
    about_vertical = np.array([[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]])
    a = math.radians(turn)
    c = np.array([[1, 0, w / 2], [0, 1, h / 2], [0, 0, 1.0]])
    similar = np.array([[scale * math.cos(a), -scale * math.sin(a), 0], [scale * math.sin(a), scale * math.cos(a), shift],
                        [0, 0, 1.0]])
    return c @ similar @ np.linalg.inv(c) @ k @ about_vertical @ np.linalg.inv(k)


def features(detector, left, right):
    """The keypoints and descriptors of both pictures, found on their greys."""
    kl, dl = detector.detectAndCompute(cv2.cvtColor(left, cv2.COLOR_BGR2GRAY), None)
    kr, dr = detector.detectAndCompute(cv2.cvtColor(right, cv2.COLOR_BGR2GRAY), None)
    return kl, dl, kr, dr


def vertical_disparity(left, right):
    """Mean and median |dy| of AKAZE matches between the two pictures, and their number."""
    kl, dl, kr, dr = features(cv2.AKAZE_create(), left, right)
    if dl is None or dr is None:
        return float("nan"), float("nan"), 0
    matches = cv2.BFMatcher(cv2.NORM_HAMMING).knnMatch(dl, dr, k=2)
    w = left.shape[1]
    pl, pr = [], []
    for pair in matches:
        if len(pair) < 2 or pair[0].distance > 0.8 * pair[1].distance:
            continue
        (xl, yl), (xr, yr) = kl[pair[0].queryIdx].pt, kr[pair[0].trainIdx].pt
        if abs(xr - xl) < 0.25 * w and abs(yr - yl) < 40:
            pl.append((xl, yl))
            pr.append((xr, yr))
    if len(pl) < 8:
        return float("nan"), float("nan"), 0
    # Only matches that fit one stereo geometry (a fundamental matrix, 1 px), so that false matches
    # do not count as disparity.
    pl, pr = np.float32(pl), np.float32(pr)
    _, inliers = cv2.findFundamentalMat(pl, pr, cv2.FM_RANSAC, 1.0, 0.999)
    if inliers is None:
        return float("nan"), float("nan"), 0
    dys = np.abs(pr[:, 1] - pl[:, 1])[inliers.ravel() == 1]
    return float(np.mean(dys)), float(np.median(dys)), len(dys)


def run(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def best_of(n, command):
    return min(run(command) for _ in range(n))


def try_best_of(n, command):
    """best_of, or nothing when the command fails."""
    try:
        return best_of(n, command)
    except subprocess.CalledProcessError:
        return None


def run_hugin(prefix, left, right):
    """align_image_stack's time and options: as it comes, or, where that finds nothing, with control
    points kept up to 30 px from its model (its default 3 px drops every point of a pair with depth).
    None when neither aligns."""
    for options in ([], ["-t", "30"]):
        seconds = try_best_of(1, ["align_image_stack", *options, "-a", prefix, left, right])
        if seconds is not None:
            return seconds, " ".join(options)
    return None, ""


def halves(path):
    both = cv2.imread(path, cv2.IMREAD_COLOR)
    w = both.shape[1] // 2
    return both[:, :w], both[:, w:2 * w]


def opencv_align(left, right):
    kl, dl, kr, dr = features(cv2.SIFT_create(), left, right)
    good = [m for m, n in cv2.BFMatcher().knnMatch(dr, dl, k=2) if m.distance < 0.75 * n.distance]
    src = np.float32([kr[m.queryIdx].pt for m in good])
    dst = np.float32([kl[m.trainIdx].pt for m in good])
    h, _ = cv2.findHomography(src, dst, cv2.RANSAC, 3.0)
    return cv2.warpPerspective(right, h, (left.shape[1], left.shape[0]))


def pairs():
    folder = os.path.join(CORPUS, "pairs")
    yield "aloe", os.path.join(folder, "aloeL.jpg"), os.path.join(folder, "aloeR.jpg")
    yield "bench", os.path.join(folder, "niebert-bench_left_small.jpg"), os.path.join(folder, "niebert-bench_right_small.jpg")
    yield "wheel", os.path.join(folder, "niebert-wheel_left.jpg"), os.path.join(folder, "niebert-wheel_right.jpg")
    for name in ("sugarshack", "frozenpond"):
        mpo = Image.open(os.path.join(CORPUS, "mpo", name + ".mpo"))
        paths = []
        for frame in range(2):
            mpo.seek(frame)
            path = os.path.join(WORK, f"{name}_{frame}.png")
            mpo.convert("RGB").save(path)
            paths.append(path)
        yield name, paths[0], paths[1]


def main():
    disturbances = [(0.8, 1.015, 15, 0.5), (-0.6, 0.99, -12, -0.4), (1.0, 1.02, 20, 0.3), (-0.9, 1.01, 10, 0.6),
                    (0.5, 0.985, -18, -0.5)]
    has_hugin = subprocess.run(["which", "align_image_stack"], stdout=subprocess.DEVNULL).returncode == 0
    print(f"{'pair':<11} {'size':>9} | {'before':>11} {'disturbed':>11} | {'orvelle':>11} {'hugin':>11} "
          f"{'opencv':>11} | times (s): orvelle align/whole, hugin, opencv")
    totals = {"orvelle": [], "hugin": [], "opencv": []}
    for (name, left_path, right_path), (turn, scale, shift, yaw) in zip(pairs(), disturbances):
        left = cv2.imread(left_path, cv2.IMREAD_COLOR)
        right = cv2.imread(right_path, cv2.IMREAD_COLOR)
        h, w = left.shape[:2]
        right = cv2.resize(right, (w, h)) if right.shape[:2] != (h, w) else right
        moved = cv2.warpPerspective(right, disturbance(w, h, turn, scale, shift * h / 1000, yaw), (w, h),
                                    flags=cv2.INTER_LINEAR)
        lp, rp = os.path.join(WORK, f"{name}_l.png"), os.path.join(WORK, f"{name}_r.png")
        cv2.imwrite(lp, left)
        cv2.imwrite(rp, moved)
        before = vertical_disparity(left, right)
        disturbed = vertical_disparity(left, moved)

        out = os.path.join(WORK, f"{name}_orvelle.bmp")
        plain = os.path.join(WORK, f"{name}_plain.bmp")
        whole = best_of(3, [CLI, lp, rp, "--auto-align", "--mode", "0", "-o", out])
        without = best_of(3, [CLI, lp, rp, "--mode", "0", "-o", plain])
        ours = vertical_disparity(*halves(out))

        hugin, hugin_time = (float("nan"), float("nan"), 0), float("nan")
        if has_hugin:
            prefix = os.path.join(WORK, f"{name}_hugin_")
            hugin_time, options = run_hugin(prefix, lp, rp)
            if options:
                print(f"({name}: align_image_stack {options})")
            if hugin_time is None:
                hugin_time = float("nan")  # it found no alignment
            else:
                hugin = vertical_disparity(cv2.imread(prefix + "0000.tif"), cv2.imread(prefix + "0001.tif"))

        start = time.perf_counter()
        aligned = opencv_align(left, moved)
        opencv_time = time.perf_counter() - start
        opencv = vertical_disparity(left, aligned)

        for key, value in (("orvelle", ours), ("hugin", hugin), ("opencv", opencv)):
            if value[2]:
                totals[key].append(value[0])
        cell = lambda m: f"{m[0]:5.2f}/{m[1]:4.2f}"
        print(f"{name:<11} {w:>4}x{h:<4} | {cell(before):>11} {cell(disturbed):>11} | {cell(ours):>11} "
              f"{cell(hugin):>11} {cell(opencv):>11} | {whole - without:5.2f}/{whole:5.2f}, {hugin_time:5.2f}, "
              f"{opencv_time:5.2f}")
    print("mean |dy| over the pairs (px):",
          ", ".join(f"{k} {np.mean(v):.3f}" for k, v in totals.items() if v))

    # A 12-megapixel pair: the wheel pair enlarged, disturbed as above.
    left = cv2.resize(cv2.imread(os.path.join(CORPUS, "pairs", "niebert-wheel_left.jpg")), (4000, 3000))
    right = cv2.resize(cv2.imread(os.path.join(CORPUS, "pairs", "niebert-wheel_right.jpg")), (4000, 3000))
    moved = cv2.warpPerspective(right, disturbance(4000, 3000, 0.8, 1.015, 30, 0.5), (4000, 3000))
    lp, rp = os.path.join(WORK, "big_l.png"), os.path.join(WORK, "big_r.png")
    cv2.imwrite(lp, left)
    cv2.imwrite(rp, moved)
    # BMP output: its writing costs next to nothing, so the difference is the alignment.
    whole = best_of(3, [CLI, lp, rp, "--auto-align", "--mode", "0", "-o", os.path.join(WORK, "big.bmp")])
    without = best_of(3, [CLI, lp, rp, "--mode", "0", "-o", os.path.join(WORK, "big_plain.bmp")])
    hugin_time, options = run_hugin(os.path.join(WORK, "big_hugin_"), lp, rp) if has_hugin else (None, "")
    hugin_time = hugin_time or float("nan")
    ours = vertical_disparity(*halves(os.path.join(WORK, "big.bmp")))
    theirs = (vertical_disparity(cv2.imread(os.path.join(WORK, "big_hugin_0000.tif")),
                                 cv2.imread(os.path.join(WORK, "big_hugin_0001.tif"))) if hugin_time == hugin_time
              else (float("nan"),) * 3)
    print(f"12 MP pair: orvelle-cli alignment {whole - without:.2f} s, whole command {whole:.2f} s, "
          f"|dy| {ours[0]:.2f}/{ours[1]:.2f}; align_image_stack {options} {hugin_time:.2f} s, "
          f"|dy| {theirs[0]:.2f}/{theirs[1]:.2f}; ratio hugin/orvelle-cli {hugin_time / whole:.1f}")


main()
