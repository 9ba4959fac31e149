# Runs Robot Framework for the recorder on a script that came from a model,
# which reads other applications' window titles and clipboard text: the
# script is untrusted data. Two modes:
#
#   robot_guard.py tokens SCRIPT      Robot Framework's own reading of SCRIPT
#                                     on standard output, one JSON object a
#                                     line: {"statement": [[type, value,
#                                     line, column], ...]} for each
#                                     statement, {"language": name} for a
#                                     refused language, {"error": text}, and
#                                     {"end": true} last; the recorder
#                                     decides on it whether the script may
#                                     be dry-run
#   robot_guard.py dryrun ARGS...     robot --dryrun ARGS
#
# Started as "python -E -B robot_guard.py ..." from a private folder with an
# environment made from scratch. The folders Robot Framework is found in
# come in OMBRIX_ROBOT_PYTHONPATH (the user's PYTHONPATH; -E keeps Python
# from reading it itself, with everything else of PYTHON*). The libraries a
# script may import come in OMBRIX_ALLOWED_LIBRARIES (separated by ":"),
# the one argument the checkpoint library may take in
# OMBRIX_CHECKPOINT_ARGUMENT, and the files code must never read (settings,
# the credential store's) in OMBRIX_SECRET_PATHS (os.pathsep).
#
# The recorder refuses every script that could load or evaluate code before
# starting the dry run. Inside the run, two more lines hold:
#
# 1. The import gate. Every import Robot Framework performs (libraries from
#    settings or from the Import Library keyword however it was reached,
#    resources, variable files, listeners, model modifiers, parsers,
#    language modules) passes through its importers, and those are wrapped
#    here: an allowed library by its plain name without arguments or alias,
#    and the checkpoint library from the folder the recorder placed it in,
#    are imported; anything else is refused before a module is looked for.
#    If one of the wrapped places is missing (a Robot Framework this guard
#    does not know), nothing runs.
# 2. The audit hook. Whatever code still runs cannot open a connection,
#    write outside the working folder, read another process's /proc entries
#    or the user's settings, or write the registry; nor start a program,
#    create a socket or call native code (ctypes, writable mmap, extension
#    modules from outside Python's own library), which only an allowed
#    library's own code may do while it is being imported (the RPA libraries
#    load native code then; no part of the script runs inside it: the gate
#    lets in no alias and no argument but the checkpoint's, which is
#    resolved before).
#
# Each refusal is reported on standard error as a "[GUARD] " line.
import json
import os
import sys

WORK = os.path.realpath(os.getcwd())
NO_ROBOT = 3
NO_GUARD = 4

_BLOCKED = (
    "os.startfile",
    "os.kill",
    "os.killpg",
    "socket.connect",
    "socket.sendto",
    "socket.sendmsg",
    "winreg.ConnectRegistry",
    "winreg.CreateKey",
    "winreg.DeleteKey",
    "winreg.DeleteValue",
    "winreg.LoadKey",
    "winreg.SaveKey",
    "winreg.SetValue",
    "webbrowser.",
)
# Programs started: only by an allowed library's own code while it is being
# imported (the Screenshot library asks "scrot --version" then).
_PROCESSES = (
    "subprocess.",
    "os.system",
    "os.exec",
    "os.spawn",
    "os.posix_spawn",
    "os.fork",
    "os.forkpty",
    "pty.",
    "_winapi.CreateProcess",
)
# Native code and sockets: only while an allowed library is being imported.
_NATIVE = _PROCESSES + ("ctypes.", "socket.__new__", "socket.bind", "socket.listen")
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
    "os.utime",
    "shutil.rmtree",
    "shutil.copyfile",
    "shutil.move",
)


class _State:
    importing = 0  # allowed library imports in progress
    locked = False  # the audit hook's native-code rules are in force
    native_folders = ()  # where Python's own extension modules live
    secrets = ()  # real paths of files and folders never read
    languages = []  # languages refused
    own_proc = ""


def _under(real, folder):
    return real == folder or real.startswith(folder.rstrip(os.sep) + os.sep)


def _real(path):
    try:
        return os.path.realpath(os.fsdecode(path))
    except (TypeError, ValueError):
        return None


def _inside_work(path):
    if isinstance(path, int):
        return True  # an open descriptor
    real = _real(path)
    return real is not None and _under(real, WORK)


def _writes(mode, flags):
    if isinstance(mode, str) and any(c in mode for c in "wax+"):
        return True
    return isinstance(flags, int) and bool(flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_APPEND))


def _secret(path):
    # Other processes' /proc entries (their environment holds the
    # recorder's secrets), a .env file anywhere, the settings and the
    # credential store's files.
    if isinstance(path, int):
        return False
    real = _real(path)
    if real is None:
        return True
    if os.path.basename(real).lower() == ".env":
        return True
    if sys.platform.startswith("linux") and _under(real, "/proc"):
        rest = real[len("/proc/"):].split("/", 1)[0]
        if rest.isdigit() and rest != _State.own_proc:
            return True
    return any(_under(real, secret) for secret in _State.secrets)


def _refuse(event, detail, error=RuntimeError):
    sys.__stderr__.write("[GUARD] blocked %s %s\n" % (event, detail[:200]))
    sys.__stderr__.flush()
    raise error("blocked by the recorder's dry run guard: " + event)


def _native_allowed():
    return not _State.locked or _State.importing > 0


def _descriptor_path(fileno):
    try:
        return os.readlink("/proc/self/fd/%d" % fileno)
    except (OSError, ValueError):
        return None


def _audit(event, args):
    if event.startswith(_BLOCKED):
        _refuse(event, repr(args))
    elif event == "open":
        path, mode, flags = (list(args) + [None, None, None])[:3]
        if _writes(mode, flags):
            # A relative path may be relative to a descriptor (dir_fd) that
            # the event does not show: only absolute ones are judged.
            relative = isinstance(path, (str, bytes)) and not os.path.isabs(os.fsdecode(path))
            if relative or not _inside_work(path):
                _refuse(event, repr(path))
        elif _secret(path):
            _refuse(event, repr(path))
    elif event in _PATH_CHANGES:
        paths = [a for a in args[:2] if isinstance(a, (str, bytes))]
        if not all(os.path.isabs(os.fsdecode(p)) and _inside_work(p) for p in paths):
            _refuse(event, repr(args[:2]))
    elif _native_allowed():
        return
    elif event.startswith(_NATIVE):
        _refuse(event, repr(args)[:200])
    elif event == "mmap.__new__":
        fileno, access = args[0], args[2]
        if fileno != -1 and access != 1:  # 1: mmap.ACCESS_READ
            target = _descriptor_path(fileno)
            if target is None or not _under(_real(target) or "", WORK):
                _refuse(event, repr(args))
    elif event == "import" and len(args) > 1 and args[1] is not None:
        # An extension module (the event names its file only for those).
        real = _real(args[1])
        if real is None or not any(_under(real, folder) for folder in _State.native_folders):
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
    _State.own_proc = str(os.getpid())
    secrets = [p for p in os.environ.get("OMBRIX_SECRET_PATHS", "").split(os.pathsep) if p]
    _State.secrets = tuple(r for r in (_real(p) for p in secrets) if r)
    sys.addaudithook(_audit)


def _lock():
    # From here on, native code only inside an allowed library's import.
    import sysconfig

    paths = sysconfig.get_paths()
    folders = {paths.get("stdlib"), paths.get("platstdlib")}
    for prefix in (sys.base_prefix, sys.base_exec_prefix):
        folders.add(os.path.join(prefix, "DLLs"))  # Windows keeps them there
    _State.native_folders = tuple(r for r in (_real(f) for f in folders if f) if r)
    _State.locked = True


class GuardUnavailable(Exception):
    pass


def _wrap(owner, attribute, make):
    original = owner.__dict__.get(attribute)
    if not callable(original):
        raise GuardUnavailable("%s.%s.%s" % (owner.__module__, owner.__name__, attribute))
    wrapper = make(original)
    wrapper.__wrapped__ = original
    setattr(owner, attribute, wrapper)


class _Gate:
    """The one allow-list every import of Robot Framework goes through."""

    def __init__(self, allowed, checkpoint_argument, default_libraries, library_names):
        self.allowed = set(allowed) | set(default_libraries)
        self.checkpoint_argument = checkpoint_argument
        # What the library importer is then asked for: a standard library by
        # its module in robot.libraries.
        self.modules = set(self.allowed) | {library_names(n) for n in self.allowed}
        self.checkpoint = os.path.join(WORK, "python", "checkpoint_library.py")
        self.checkpoint_setting = "../../python/checkpoint_library.py"

    def _checkpoint_arguments(self, args):
        return tuple(args) in ((), (self.checkpoint_argument,))

    def setting(self, kind, name, args, alias):
        """An import as the script wrote it, before any variable in it is
        resolved."""
        if kind == "LIBRARY" and not alias:
            if name in self.allowed and not args:
                return True
            if name == self.checkpoint_setting and self._checkpoint_arguments(args):
                return True
        return False

    def library(self, name, args, alias):
        """A library import with its name resolved."""
        if alias or not isinstance(name, str):
            return False
        if name in self.allowed:
            return not args
        return _real(name) == self.checkpoint and self._checkpoint_arguments(args)

    def module(self, name_or_path):
        """A module or class the library importer is asked for."""
        if _State.importing <= 0:
            return False
        name = os.fspath(name_or_path) if isinstance(name_or_path, os.PathLike) else name_or_path
        if not isinstance(name, str):
            return False
        return name in self.modules or (os.path.isabs(name) and _real(name) == self.checkpoint)


def _blocked_import(what, name, args=(), alias=None):
    from robot.errors import DataError

    detail = repr(str(name))
    if args:
        detail += " with " + ", ".join(repr(str(a)) for a in args)
    if alias:
        detail += " as " + repr(str(alias))
    _refuse("import", "%s %s" % (what, detail), DataError)


def _install_gate():
    """Wraps every place where Robot Framework imports; GuardUnavailable when
    one of them is not where this guard expects it."""
    import robot
    from robot.conf import languages
    from robot.libraries import STDLIBS
    from robot.running import importer as running_importer
    from robot.running import namespace
    from robot.utils import importer as utils_importer
    from robot.variables import filesetter

    if not hasattr(namespace, "IMPORTER") or not isinstance(namespace.IMPORTER, running_importer.Importer):
        raise GuardUnavailable("robot.running.namespace.IMPORTER")
    defaults = getattr(namespace.Namespace, "_default_libraries", None)
    if not isinstance(defaults, tuple):
        raise GuardUnavailable("robot.running.namespace.Namespace._default_libraries")
    allowed = [n for n in os.environ.get("OMBRIX_ALLOWED_LIBRARIES", "").split(":") if n]
    gate = _Gate(
        allowed,
        os.environ.get("OMBRIX_CHECKPOINT_ARGUMENT", ""),
        defaults,
        lambda n: "robot.libraries." + n if n in STDLIBS else n,
    )

    # Imports as the script wrote them, in settings and through the import
    # keywords (however they were reached): the namespace's.
    # (The setting is passed by position: its parameter's name changed
    # within 7.x.)
    def namespace_library(original):
        def _import_library(self, import_, *rest, **named):
            kind = str(getattr(import_, "type", "")).upper()
            if not gate.setting(kind, import_.name, tuple(import_.args or ()), import_.alias):
                _blocked_import("Library", import_.name, import_.args, import_.alias)
            return original(self, import_, *rest, **named)

        return _import_library

    def refused(what, position):
        def make(original):
            def refuse(self, *args, **named):
                name = args[position] if len(args) > position else named.get("name", named.get("path"))
                name = getattr(name, "name", name)
                _blocked_import(what, name)

            return refuse

        return make

    _wrap(namespace.Namespace, "_import_library", namespace_library)
    _wrap(namespace.Namespace, "_import_resource", refused("Resource", 0))
    _wrap(namespace.Namespace, "_import_variables", refused("Variables", 0))

    # The importer behind it, with names resolved; the allowed library's
    # import (module, instance, keywords) is the one time native code runs.
    def running_library(original):
        def import_library(self, name, args, alias, variables, *rest, **named):
            if not gate.library(name, tuple(args or ()), alias):
                _blocked_import("Library", name, args, alias)
            if args:
                # The checkpoint's argument is a variable of the script's:
                # resolved (and kept resolved) before the window opens.
                try:
                    variables.replace_list(list(args))
                except Exception:
                    pass  # reported by the import itself
            _State.importing += 1
            try:
                return original(self, name, args, alias, variables, *rest, **named)
            finally:
                _State.importing -= 1

        return import_library

    _wrap(running_importer.Importer, "import_library", running_library)
    _wrap(running_importer.Importer, "import_resource", refused("Resource", 0))
    _wrap(filesetter.VariableFileSetter, "set", refused("Variables", 0))

    # Every Python module or class Robot Framework loads: libraries,
    # listeners, model modifiers, parsers, language and variable files.
    def module_import(original):
        def import_(self, name_or_path, *rest, **named):
            kind = str(getattr(self, "type", None) or getattr(self, "_type", "") or "")  # "_type" before 7.3
            if kind.lower() != "library" or not gate.module(name_or_path):
                _blocked_import(kind or "module", name_or_path)
            return original(self, name_or_path, *rest, **named)

        return import_

    for attribute in ("import_class_or_module", "import_module", "import_class_or_module_by_path"):
        _wrap(utils_importer.Importer, attribute, module_import)

    # Languages: none is taken (a "Language:" line is refused before this).
    def no_language(original):
        def refuse(self, lang, *rest, **named):
            _State.languages.append(str(lang))
            _blocked_import("language", lang)

        return refuse

    _wrap(languages.Languages, "add_language", no_language)
    _wrap(languages.Languages, "_import_language_module", no_language)
    return getattr(robot, "__version__", "?")


def _tokens(path):
    from robot.api import get_tokens

    def emit(item):
        sys.stdout.write(json.dumps(item) + "\n")

    current = []
    try:
        for token in get_tokens(path, data_only=True):
            if token.type == "EOS":
                if current:
                    emit({"statement": current})
                current = []
                continue
            current.append([token.type, token.value, token.lineno, token.col_offset])
    except Exception as error:  # the file cannot be read as Robot Framework data
        emit({"error": str(error)})
    else:
        if current:
            emit({"statement": current})
    for language in _State.languages:
        emit({"language": language})
    emit({"end": True})
    sys.stdout.flush()
    return 0


def _dryrun(args):
    from robot import run_cli

    return run_cli(["--dryrun"] + args, exit=False)


def main(argv):
    _setup()
    try:
        import robot  # noqa: F401
    except ImportError:
        sys.stderr.write("No module named robot\n")
        return NO_ROBOT
    try:
        version = _install_gate()
        import robot.run  # noqa: F401  (what run_cli loads, before the lock)
        import robot.api  # noqa: F401
    except GuardUnavailable as missing:
        sys.__stderr__.write(
            "[GUARD] cannot guard the imports of Robot Framework %s: %s not found\n"
            % (getattr(sys.modules.get("robot"), "__version__", "?"), missing)
        )
        return NO_GUARD
    del version
    _lock()
    if len(argv) >= 2 and argv[0] == "tokens":
        return _tokens(argv[1])
    if argv and argv[0] == "dryrun":
        return _dryrun(argv[1:])
    sys.stderr.write("usage: robot_guard.py tokens SCRIPT | dryrun ARGS...\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
