#!/usr/bin/python3
"""Baseline for the action-list benchmark: the recorder's action list built
the way a Python 3 + Tk + Pillow recorder builds it, timed per full rebuild.

A rebuild destroys every row, re-reads and re-scales every screenshot, makes
every row again (an 88 x 60 thumbnail box, three labels, the "X" and "Var"
buttons, 72 px high, in a canvas + frame scroll area) and ends with
update_idletasks() so the rows are laid out. One warm-up rebuild, then
--repeat timed ones, the window's pending events handled between them;
stdout gets tk_rebuild_ms=<median of wall-clock times> first, then a few
more key=value lines.

usage: action_list_tk.py [--count N] [--repeat R] [--dir DIR]
Without --dir the screenshots go to a temporary folder that is removed at
the end; with --dir the JPEGs already there (shot_00000.jpg, ...) are reused
and only the missing ones are made. Needs an X display (xvfb-run -a works)
and the Debian packages python3-tk, python3-pil and python3-pil.imagetk.
"""
import argparse
import os
import random
import statistics
import sys
import tempfile
import time
import tkinter as tk

try:
    from PIL import Image, ImageDraw, ImageTk
except ImportError as error:  # e.g. a pyenv python3 ahead of Debian's on PATH
    sys.exit("action_list_tk: %s; run it with /usr/bin/python3 and the packages python3-pil and python3-pil.imagetk" % error)

SHOT_SIZE = (800, 450)
THUMB_SIZE = (80, 56)
THUMB_BOX = (88, 60)
ROW_HEIGHT = 72

PALETTE = ["#f3f3f3", "#ffffff", "#1e1e1e", "#2d2d30", "#e8eef7", "#fdf6e3", "#263238", "#eceff1"]
ACCENTS = ["#0078d4", "#3282b8", "#e94560", "#2e7d32", "#f9a825", "#6a1b9a", "#00838f", "#d84315"]
CONTROLS = ["Button", "Edit", "ComboBox", "MenuItem", "CheckBox", "TabItem", "ListItem", "Hyperlink"]
NAMES = ["OK", "Cancelar", "Salvar", "Nome do cliente", "Arquivo", "Pesquisar", "Próximo", "Confirmar pedido"]
WINDOWS = ["Cadastro de clientes", "Bloco de Notas", "Pedidos - ERP", "Configurações", "Relatório mensal.xlsx - Excel"]


def shot_path(folder, index):
    return os.path.join(folder, "shot_%05d.jpg" % index)


def make_screenshot(path, index):
    """An 800 x 450 'desktop' with a window, a few controls and some text,
    different for every index so no two JPEGs decode alike."""
    rng = random.Random(index)
    image = Image.new("RGB", SHOT_SIZE, rng.choice(PALETTE))
    draw = ImageDraw.Draw(image)
    for _ in range(rng.randint(3, 7)):  # background windows
        x, y = rng.randint(-100, 700), rng.randint(-50, 400)
        draw.rectangle((x, y, x + rng.randint(150, 450), y + rng.randint(100, 300)), fill=rng.choice(PALETTE), outline="#808080")
    left, top = rng.randint(20, 300), rng.randint(20, 150)
    right, bottom = left + rng.randint(300, 460), top + rng.randint(200, 280)
    accent = rng.choice(ACCENTS)
    draw.rectangle((left, top, right, bottom), fill="#ffffff", outline=accent, width=2)
    draw.rectangle((left, top, right, top + 28), fill=accent)
    draw.text((left + 10, top + 8), rng.choice(WINDOWS), fill="#ffffff")
    for row in range(rng.randint(2, 6)):  # fields and their captions
        y = top + 44 + row * 32
        draw.text((left + 12, y + 4), rng.choice(NAMES), fill="#202020")
        draw.rectangle((left + 130, y, right - 14, y + 22), fill="#fafafa", outline="#9e9e9e")
        draw.text((left + 136, y + 5), "".join(rng.choice("abcdefghij 0123456789") for _ in range(rng.randint(4, 24))), fill="#404040")
    draw.rounded_rectangle((right - 100, bottom - 40, right - 14, bottom - 12), radius=4, fill=accent)
    draw.text((right - 84, bottom - 32), rng.choice(NAMES[:3]), fill="#ffffff")
    pointer = (rng.randint(0, 790), rng.randint(0, 440))
    draw.polygon([pointer, (pointer[0], pointer[1] + 16), (pointer[0] + 11, pointer[1] + 11)], fill="#000000", outline="#ffffff")
    image.save(path, "JPEG", quality=65)


def make_actions(folder, count):
    """The rows' texts, in the list's own wording, and their screenshots."""
    actions = []
    for i in range(count):
        rng = random.Random(i)
        control, name, window = rng.choice(CONTROLS), rng.choice(NAMES), rng.choice(WINDOWS)
        kind = i % 4
        if kind == 0:
            description = '[CLK] Click %s "%s"' % (control, name)
        elif kind == 1:
            description = '[TXT] Type "%s"' % " ".join(rng.choice(NAMES) for _ in range(rng.randint(1, 8)))
        elif kind == 2:
            description = "[DBL] Double-click %s [%s%d]" % (control, control.lower(), i)
        else:
            description = '[WIN] Foco: "%s"' % window
        actions.append({
            "shot": shot_path(folder, i),
            "description": description,
            "element": "%s  name:%s  id:%s%d" % (control, name, control.lower(), i),
            "window": "%s  (%d, %d)" % (window, rng.randint(0, 1919), rng.randint(0, 1079)),
        })
    return actions


class ActionList:
    """The scroll area and its rows; rebuild() is what gets timed."""

    def __init__(self, root):
        self.root = root
        self.canvas = tk.Canvas(root, highlightthickness=0)
        scrollbar = tk.Scrollbar(root, orient="vertical", command=self.canvas.yview)
        self.canvas.configure(yscrollcommand=scrollbar.set)
        scrollbar.pack(side="right", fill="y")
        self.canvas.pack(side="left", fill="both", expand=True)
        self.inner = tk.Frame(self.canvas)
        self.inner_id = self.canvas.create_window((0, 0), window=self.inner, anchor="nw")
        self.inner.bind("<Configure>", lambda _e: self.canvas.configure(scrollregion=self.canvas.bbox("all")))
        self.canvas.bind("<Configure>", lambda e: self.canvas.itemconfigure(self.inner_id, width=e.width))
        self.rows = []
        self.photos = []  # Tk drops an image nobody on the Python side holds

    def rebuild(self, actions):
        for row in self.rows:
            row.destroy()
        self.rows.clear()
        self.photos.clear()
        for action in actions:
            self.rows.append(self._make_row(action))
        self.root.update_idletasks()

    def _make_row(self, action):
        row = tk.Frame(self.inner, height=ROW_HEIGHT, bd=1, relief="groove")
        row.pack(fill="x")
        row.pack_propagate(False)

        box = tk.Frame(row, width=THUMB_BOX[0], height=THUMB_BOX[1])
        box.pack(side="left", padx=4)
        box.pack_propagate(False)
        image = Image.open(action["shot"])
        image.thumbnail(THUMB_SIZE, Image.LANCZOS)
        photo = ImageTk.PhotoImage(image)
        self.photos.append(photo)
        tk.Label(box, image=photo, width=THUMB_SIZE[0], height=THUMB_SIZE[1]).pack(expand=True)

        buttons = tk.Frame(row)
        buttons.pack(side="right", padx=4)
        tk.Button(buttons, text="X", width=2).pack(side="left")
        tk.Button(buttons, text="Var", width=3).pack(side="left", padx=(4, 0))

        texts = tk.Frame(row)
        texts.pack(side="left", fill="both", expand=True)
        tk.Label(texts, text=action["description"], font=("DejaVu Sans", 12, "bold"), wraplength=350, justify="left", anchor="w").pack(fill="x")
        tk.Label(texts, text=action["element"], font=("DejaVu Sans", 10), anchor="w").pack(fill="x")
        tk.Label(texts, text=action["window"], font=("DejaVu Sans", 10), anchor="w").pack(fill="x")
        return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=1000, help="actions in the list (default 1000)")
    parser.add_argument("--repeat", type=int, default=3, help="timed rebuilds after the warm-up (default 3)")
    parser.add_argument("--dir", help="folder of screenshots to reuse; missing ones are made there")
    args = parser.parse_args()
    if args.count < 1 or args.repeat < 1:
        parser.error("--count and --repeat must be at least 1")

    try:
        root = tk.Tk()
    except tk.TclError as error:
        sys.exit("action_list_tk: no X display (%s); run it under xvfb-run -a" % error)
    root.withdraw()  # shown once the screenshots are ready

    with tempfile.TemporaryDirectory(prefix="ombrix-tk-bench-") as scratch:
        folder = args.dir or scratch
        os.makedirs(folder, exist_ok=True)
        started = time.perf_counter()
        made = 0
        for i in range(args.count):
            if not os.path.exists(shot_path(folder, i)):
                make_screenshot(shot_path(folder, i), i)
                made += 1
        shots_ms = (time.perf_counter() - started) * 1000
        actions = make_actions(folder, args.count)

        root.title("Ombrix action list (Tk baseline)")
        root.geometry("620x720")
        root.deiconify()
        action_list = ActionList(root)
        root.update()  # mapped before the first rebuild, as a list on screen is

        action_list.rebuild(actions)  # warm-up: fonts, image code, Tk's caches
        runs, cpu_runs = [], []
        for _ in range(args.repeat):
            # Each rebuild starts from a settled window, as one asked for from
            # the event loop does: the X events of the last one handled first.
            root.update()
            started, cpu_started = time.perf_counter(), time.process_time()
            action_list.rebuild(actions)
            runs.append((time.perf_counter() - started) * 1000)
            cpu_runs.append((time.process_time() - cpu_started) * 1000)

        # The timing means nothing unless every row exists at its height.
        laid_out = action_list.inner.winfo_reqheight()
        if len(action_list.rows) != args.count or laid_out != args.count * ROW_HEIGHT:
            sys.exit("action_list_tk: %d rows, %d px laid out; expected %d rows of %d px"
                     % (len(action_list.rows), laid_out, args.count, ROW_HEIGHT))
        root.destroy()

    print("tk_rebuild_ms=%.1f" % statistics.median(runs))
    print("tk_rebuild_runs_ms=%s" % ",".join("%.1f" % r for r in runs))
    # This process's CPU time alone (the X server's is not in it): steadier
    # than the wall clock when other jobs share the cores.
    print("tk_rebuild_cpu_ms=%.1f" % statistics.median(cpu_runs))
    print("count=%d" % args.count)
    print("screenshots_made=%d" % made)
    print("screenshots_ms=%.1f" % shots_ms)


if __name__ == "__main__":
    main()
