#!/usr/bin/python3
"""Baseline for the benchmarks: the same operations in Python 3 with Pillow
and the standard json module. Prints one JSON object of median milliseconds.

usage: baseline.py DIR REPEATS
DIR holds document.json (the C++ writer's text of the benchmark recording),
shot.jpg, shot.png and thumb.jpg.
"""
import base64
import io
import json
import os
import statistics
import sys
import time
from dataclasses import dataclass, field
from typing import Optional

from PIL import Image


@dataclass
class Element:
    name: str = ""
    automation_id: str = ""
    control_type: str = ""
    class_name: str = ""
    framework_id: str = ""
    localized_control_type: str = ""
    help_text: str = ""
    is_enabled: bool = True
    value: str = ""
    patterns: dict = field(default_factory=dict)
    parent_chain: list = field(default_factory=list)

    def best_locator(self):
        if self.automation_id:
            return f"id:{self.automation_id}"
        if self.name and self.control_type:
            return f"name:{self.name} and type:{self.control_type}"
        if self.name:
            return f"name:{self.name}"
        if self.class_name and self.control_type:
            return f"class:{self.class_name} and type:{self.control_type}"
        return ""


@dataclass
class Action:
    action_type: str
    timestamp: float = 0.0
    x: int = 0
    y: int = 0
    rel_x: int = 0
    rel_y: int = 0
    window_rect: Optional[dict] = None
    element: Optional[Element] = None
    window_title: str = ""
    text: str = ""
    keys: list = field(default_factory=list)
    screenshot_path: str = ""
    is_variable: bool = False
    variable_name: str = ""
    wait_seconds: float = 2.0


def make_actions(count):
    """The same recording bench_main.cpp builds."""
    actions = []
    for i in range(count):
        ts = 1700000000.0 + i * 0.25
        kind = i % 3
        if kind == 0:
            el = Element(name=f"Botão {i}", automation_id=f"btn{i}" if i % 2 else "",
                         control_type="ButtonControl", class_name="Button", framework_id="Win32",
                         localized_control_type="botão", help_text="Salva o formulário", is_enabled=True,
                         value="", patterns={"invocable": True},
                         parent_chain=[{"name": "Cadastro", "automation_id": "", "control_type": "WindowControl",
                                        "class_name": "#32770", "framework_id": "Win32"}])
            actions.append(Action("click", ts, x=100 + i % 800, y=200 + i % 600, rel_x=i % 800, rel_y=i % 600,
                                  window_rect={"left": 100, "top": 200, "right": 900, "bottom": 800,
                                               "width": 800, "height": 600},
                                  element=el, window_title="Cadastro de Clientes — Sistema"))
        elif kind == 1:
            actions.append(Action("type_text", ts, window_title="Cadastro de Clientes — Sistema",
                                  text=f"João da Silva {i} <joao{i}@exemplo.com.br>"))
        else:
            actions.append(Action("press_keys", ts, window_title="Cadastro de Clientes — Sistema",
                                  keys=["ctrl", "shift", "s"]))
    return actions


def element_dict(el):
    d = {"name": el.name, "automation_id": el.automation_id, "control_type": el.control_type,
         "class_name": el.class_name, "locator": el.best_locator(), "framework_id": el.framework_id,
         "localized_type": el.localized_control_type, "is_enabled": el.is_enabled}
    if el.help_text:
        d["help_text"] = el.help_text
    if el.value:
        d["value"] = el.value
    if el.patterns:
        d["patterns"] = el.patterns
    if el.parent_chain:
        d["parents"] = el.parent_chain
    return d


def to_dict(name, actions):
    out = []
    for a in actions:
        d = {"type": a.action_type, "timestamp": a.timestamp, "window_title": a.window_title}
        if a.action_type == "click":
            d.update({"x": a.x, "y": a.y, "rel_x": a.rel_x, "rel_y": a.rel_y})
            if a.window_rect:
                d["window_rect"] = a.window_rect
            if a.element:
                d["element"] = element_dict(a.element)
        elif a.action_type == "type_text":
            if a.is_variable:
                d["variable"] = a.variable_name
            else:
                d["text"] = a.text
        elif a.action_type == "press_keys":
            d["keys"] = a.keys
        out.append(d)
    return {"name": name, "actions": out, "variables": []}


def from_dict(doc):
    actions = []
    for d in doc.get("actions", []):
        a = Action(d["type"], d.get("timestamp", 0), x=d.get("x", 0), y=d.get("y", 0),
                   window_title=d.get("window_title", ""), text=d.get("text", ""), keys=d.get("keys", []),
                   screenshot_path=d.get("screenshot_path", ""), wait_seconds=d.get("wait_seconds", 2.0))
        if "variable" in d:
            a.is_variable = True
            a.variable_name = d.get("variable", "")
        actions.append(a)
    return doc.get("name", "Importada"), actions


def timed(fn, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def compress(path, max_width=800, quality=70):
    img = Image.open(path)
    if img.width > max_width:
        img = img.resize((max_width, int(img.height * (max_width / img.width))), Image.LANCZOS)
    img = img.convert("RGB")
    buf = io.BytesIO()
    img.save(buf, format="JPEG", quality=quality)
    return base64.b64encode(buf.getvalue()).decode("ascii")


def thumbnail(path):
    img = Image.open(path)
    img.thumbnail((80, 56), Image.LANCZOS)
    return img


def select_screenshots(paths, limit=15):
    paths = [p for p in paths if p]
    if len(paths) <= limit:
        return paths
    step = len(paths) // limit
    return paths[::step][:limit]


def build_request(folder, document, paths, system_prompt):
    """Select, re-encode, base64 and serialise, as a generation request does."""
    blocks = [{"type": "text", "text": "Generate a Robot Framework .robot script from the following recorded "
               "actions.\n\n## Recording JSON\n\n```json\n" + json.dumps(document, indent=2, ensure_ascii=False)
               + "\n```\n\n"}]
    selected = [p for p in select_screenshots(paths) if os.path.isfile(p)]
    n = len(selected)
    if n:
        blocks.append({"type": "text", "text": f"## Screenshots ({n} captured)\n\nThe following screenshots show "
                       "the screen state at various steps during recording. Use them to understand the UI context "
                       "and verify element positions."})
    for i, path in enumerate(selected, 1):
        try:
            data = compress(path)
        except Exception:
            continue
        blocks.append({"type": "text", "text": f"Screenshot {i} of {n}:"})
        blocks.append({"type": "image", "source": {"type": "base64", "media_type": "image/jpeg", "data": data}})
    blocks.append({"type": "text", "text": "\nGenerate the complete .robot file now."})
    body = {"model": "claude-opus-4-6", "max_tokens": 8000, "system": system_prompt,
            "messages": [{"role": "user", "content": blocks}]}
    return json.dumps(body)


def main():
    folder, repeats = sys.argv[1], int(sys.argv[2])
    with open(os.path.join(folder, "document.json"), encoding="utf-8") as f:
        text = f.read()
    actions = make_actions(10000)
    name = "Benchmark — 10 mil ações"
    written = json.dumps(to_dict(name, actions), indent=2, ensure_ascii=False)
    result = {
        "same_document": written == text,
        "write_document": timed(lambda: json.dumps(to_dict(name, actions), indent=2, ensure_ascii=False), repeats),
        "read_document": timed(lambda: from_dict(json.loads(text)), repeats),
        "compress_jpeg": timed(lambda: compress(os.path.join(folder, "shot.jpg")), repeats),
        "compress_png": timed(lambda: compress(os.path.join(folder, "shot.png")), repeats),
        "thumbnail": timed(lambda: thumbnail(os.path.join(folder, "thumb.jpg")), repeats),
    }
    with open(os.path.join(folder, "request_document.json"), encoding="utf-8") as f:
        request_document = json.load(f)
    with open(os.path.join(folder, "request_paths.json"), encoding="utf-8") as f:
        request_paths = json.load(f)
    with open(os.path.join(folder, "system_prompt.md"), encoding="utf-8") as f:
        system_prompt = f.read()
    result["build_request"] = timed(
        lambda: build_request(folder, request_document, request_paths, system_prompt), max(1, repeats // 3))
    print(json.dumps(result))
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
