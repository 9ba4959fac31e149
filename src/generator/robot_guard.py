# Runs Robot Framework for the recorder on a script that came from a model,
# which reads other applications' window titles and clipboard text: the
# script is untrusted data. Two modes:
#
#   robot_guard.py tokens SCRIPT      Robot Framework's own reading of SCRIPT
#                                     as JSON on standard output; the
#                                     recorder decides on it whether the
#                                     script may be dry-run
#   robot_guard.py dryrun ARGS...     robot --dryrun ARGS
#
# Started as "python -E -B robot_guard.py ..." from a private folder with an
# environment made from scratch. The folders Robot Framework is found in
# come in OMBRIX_ROBOT_PYTHONPATH (the user's PYTHONPATH; -E keeps Python
# from reading it itself, with everything else of PYTHON*).
#
# The recorder refuses every script that could load or evaluate code before
# starting the dry run; the audit hook below is the second line: whatever
# slips through cannot start a program, open a connection, write the
# registry or write outside the working folder. (Native code cannot be kept
# out: the RPA libraries load it when they are imported.) Each blocked attempt is reported on
# standard error as a "[GUARD] " line.
import json
import os
import sys

WORK = os.path.realpath(os.getcwd())
NO_ROBOT = 3

_BLOCKED = (
    "subprocess.",
    "os.system",
    "os.exec",
    "os.spawn",
    "os.posix_spawn",
    "os.fork",
    "os.forkpty",
    "os.startfile",
    "os.kill",
    "os.killpg",
    "pty.",
    "socket.connect",
    "socket.sendto",
    "socket.sendmsg",
    "_winapi.CreateProcess",
    "winreg.ConnectRegistry",
    "winreg.CreateKey",
    "winreg.DeleteKey",
    "winreg.DeleteValue",
    "winreg.LoadKey",
    "winreg.SaveKey",
    "winreg.SetValue",
    "webbrowser.",
)
_PATH_CHANGES = (
    "os.remove",
    "os.rename",
    "os.rmdir",
    "os.mkdir",
    "os.symlink",
    "os.link",
    "os.chmod",
    "os.chown",
    "os.truncate",
    "shutil.rmtree",
    "shutil.copyfile",
    "shutil.move",
)


def _inside_work(path):
    if isinstance(path, int):
        return True  # an open descriptor
    try:
        real = os.path.realpath(os.fsdecode(path))
    except (TypeError, ValueError):
        return False
    return real == WORK or real.startswith(WORK + os.sep)


def _writes(mode, flags):
    if isinstance(mode, str) and any(c in mode for c in "wax+"):
        return True
    return isinstance(flags, int) and bool(flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_APPEND))


def _refuse(event, detail):
    sys.__stderr__.write("[GUARD] blocked %s %s\n" % (event, detail[:200]))
    sys.__stderr__.flush()
    raise RuntimeError("blocked by the recorder's dry run guard: " + event)


def _audit(event, args):
    if event.startswith(_BLOCKED):
        _refuse(event, repr(args))
    elif event == "open":
        path, mode, flags = (list(args) + [None, None, None])[:3]
        if _writes(mode, flags) and not _inside_work(path):
            _refuse(event, repr(path))
    elif event in _PATH_CHANGES and not all(_inside_work(a) for a in args[:2] if isinstance(a, (str, bytes))):
        _refuse(event, repr(args[:2]))


def _setup():
    here = os.path.dirname(os.path.realpath(__file__))
    sys.path[:] = [p for p in sys.path if p and os.path.realpath(p) != here]
    extra = [p for p in os.environ.get("OMBRIX_ROBOT_PYTHONPATH", "").split(os.pathsep) if p]
    sys.path[0:0] = extra
    sys.dont_write_bytecode = True
    for name in list(os.environ):
        if name.upper().startswith("ROBOT_"):
            del os.environ[name]
    sys.addaudithook(_audit)


def _refuse_languages(refused):
    # A "Language:" line may name a module or a file, which Robot Framework
    # imports while it reads the script. No language is taken.
    from robot.conf import languages
    from robot.errors import DataError

    def refuse(self, lang, *rest):
        refused.append(str(lang))
        raise DataError("language configuration is not allowed here")

    languages.Languages.add_language = refuse
    languages.Languages._import_language_module = refuse


def _tokens(path):
    from robot.api import get_tokens

    refused = []
    _refuse_languages(refused)
    statements, current = [], []
    try:
        for token in get_tokens(path, data_only=True):
            if token.type == "EOS":
                if current:
                    statements.append(current)
                current = []
                continue
            current.append([token.type, token.value, token.lineno, token.col_offset])
    except Exception as error:  # the file cannot be read as Robot Framework data
        print(json.dumps({"error": str(error)}))
        return 0
    if current:
        statements.append(current)
    print(json.dumps({"statements": statements, "languages": refused}))
    return 0


def _dryrun(args):
    from robot import run_cli

    _refuse_languages([])
    return run_cli(["--dryrun"] + args, exit=False)


def main(argv):
    _setup()
    try:
        import robot  # noqa: F401
    except ImportError:
        sys.stderr.write("No module named robot\n")
        return NO_ROBOT
    if len(argv) >= 2 and argv[0] == "tokens":
        return _tokens(argv[1])
    if argv and argv[0] == "dryrun":
        return _dryrun(argv[1:])
    sys.stderr.write("usage: robot_guard.py tokens SCRIPT | dryrun ARGS...\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
