#!/usr/bin/python3
# A bank's sign-in form as many are: the user, a branch code of four digits
# that passes the focus to the password field by itself once it is full,
# and the password. Enter in the password field prints
# "user|branch|password" and ends; the title is the first argument.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "Banco")
grid = Gtk.Grid(row_spacing=8, column_spacing=8, margin=16)
window.add(grid)
fields = {}
for row, (label, name) in enumerate([("Usuário", "user"), ("Agência", "branch"), ("Senha", "password")]):
    grid.attach(Gtk.Label(label=label), 0, row, 1, 1)
    entry = Gtk.Entry()
    entry.get_accessible().set_name(label)
    grid.attach(entry, 1, row, 1, 1)
    fields[name] = entry
fields["branch"].set_max_length(4)
fields["password"].set_visibility(False)


def branch_changed(entry):
    if len(entry.get_text()) == 4:
        fields["password"].grab_focus()


def done(_entry):
    print("|".join(fields[name].get_text() for name in ("user", "branch", "password")), flush=True)
    Gtk.main_quit()


fields["branch"].connect("changed", branch_changed)
fields["password"].connect("activate", done)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
