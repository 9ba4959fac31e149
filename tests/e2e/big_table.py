"""A GTK window "Tabela" with a table of many rows (100,000 by default)
and three buttons above it, for the locator test and benchmark. Prints
"ready" once it is on the screen and measured its rows (GTK does that in
the background, and answers accessibility calls slowly until it is done).
Usage: big_table.py [ROWS]"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
store = Gtk.ListStore(str, str, str)
cities = ["Recife", "Natal", "Belém", "Manaus", "Curitiba"]
for i in range(rows):
    store.append((f"{i + 1:06d}", f"Cliente {i + 1}", cities[i % len(cities)]))

window = Gtk.Window(title="Tabela")
window.set_default_size(600, 500)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
bar = Gtk.Box(spacing=4)
for label in ("Novo", "Editar", "Excluir"):
    bar.pack_start(Gtk.Button(label=label), False, False, 0)
box.pack_start(bar, False, False, 0)
view = Gtk.TreeView(model=store)
for column, title in enumerate(("Código", "Cliente", "Cidade")):
    view.append_column(Gtk.TreeViewColumn(title, Gtk.CellRendererText(), text=column))
scroll = Gtk.ScrolledWindow()
scroll.add(view)
box.pack_start(scroll, True, True, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)


def ready():
    print("ready", flush=True)
    return False


def mapped(*_):
    # Below the priority of GTK's drawing and row measuring: runs once
    # they are done.
    GLib.idle_add(ready, priority=GLib.PRIORITY_LOW)
    return False


window.connect("map-event", mapped)
window.show_all()
Gtk.main()
