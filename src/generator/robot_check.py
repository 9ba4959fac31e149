# Checks a script that came from a model the way a Robot Framework dry run
# would, without running any of it. The script is untrusted data (the model
# read other applications' window titles and clipboard text): it is parsed
# with Robot Framework's own parser and every keyword call is resolved
# against the keyword lists of the libraries scripts may use, but no suite
# is started, no variable resolved, no setting evaluated and nothing the
# script names is imported. The only code loaded is Robot Framework's and
# that of the allowed libraries, by their plain names, because this program
# asks for them.
#
# Started as "python -E -X pycache_prefix=DIR robot_check.py" from a private
# folder with an environment made from scratch:
#   OMBRIX_ROBOT_PYTHONPATH   where Robot Framework and the libraries are
#                             (the user's PYTHONPATH; -E keeps Python from
#                             reading it itself)
#   OMBRIX_ALLOWED_LIBRARIES  the libraries scripts may import, ":" apart
#   OMBRIX_CHECKPOINT_LIBRARY the checkpoint library's import, as scripts
#                             write it, and OMBRIX_CHECKPOINT_ARGUMENT, the
#                             one argument it may take
#   OMBRIX_LIBRARY_CACHE      a folder of the program's own (0700) for the
#                             libraries' keywords and their arguments
#
# Protocol on standard input and output, one answer line of JSON for each
# request. First {"ready": {"robot": VERSION, "python": VERSION}} (or
# {"unsupported": why} and exit 4; exit 3 without Robot Framework). Then,
# for each "check N\n" followed by N bytes of script:
#   {"errors": [...], "refused": [[line, what], ...], "missing": [...]}
# Standard output carries nothing else: whatever Robot Framework or a library
# prints goes to standard error.
import gc
import hashlib
import importlib.util
import inspect
import io
import json
import os
import re
import sys

NO_ROBOT = 3
UNSUPPORTED = 4
LIST_FORMAT = 1
MAX_ERRORS = 50
MAX_TEXT = 400

_ANSWERS = sys.stdout
sys.stdout = sys.stderr


def _setup_path():
    here = os.path.dirname(os.path.realpath(__file__))
    sys.path[:] = [p for p in sys.path if p and os.path.realpath(p) != here]
    extra = [p for p in os.environ.get("OMBRIX_ROBOT_PYTHONPATH", "").split(os.pathsep) if p]
    sys.path[0:0] = extra
    for name in list(os.environ):
        if name.upper().startswith("ROBOT_"):
            del os.environ[name]


def _answer(item):
    _ANSWERS.write(json.dumps(item, ensure_ascii=True) + "\n")
    _ANSWERS.flush()


def _short(text):
    text = re.sub(r"\s*[\r\n]\s*", " ", str(text)).strip()
    return text if len(text) <= MAX_TEXT else text[: MAX_TEXT - 1] + "\u2026"


class _Robot:
    """The parts of Robot Framework the check uses, found once. Names that
    begin with an underscore are Robot Framework's internals (7.0 to 7.4
    have them all); a release without one is not checked at all."""

    def __init__(self):
        import robot
        from robot.conf import Languages
        from robot.errors import DataError
        from robot.libraries import STDLIBS
        from robot.output import LOGGER
        from robot.parsing import get_model
        from robot.parsing.model.statements import Statement
        from robot.running import TestLibrary, TestSuite
        from robot.running.context import EXECUTION_CONTEXTS
        from robot.running.librarykeyword import LibraryKeyword
        from robot.running.librarykeywordrunner import RunKeywordRunner
        from robot.running.namespace import KeywordStore
        from robot.running.runkwregister import RUN_KW_REGISTER
        from robot.utils import normalize
        from robot.variables import search_variable
        from robot.variables.assigner import VariableAssignment

        self.version = getattr(robot, "__version__", "?")
        self.DataError = DataError
        self.STDLIBS = STDLIBS
        self.LOGGER = LOGGER
        self.get_model = get_model
        self.Statement = Statement
        self.TestLibrary = TestLibrary
        self.TestSuite = TestSuite
        self.LibraryKeyword = LibraryKeyword
        self.RunKeywordRunner = RunKeywordRunner
        self.KeywordStore = KeywordStore
        self.RUN_KW_REGISTER = RUN_KW_REGISTER
        self.normalize = normalize
        self.search_variable = search_variable
        self.VariableAssignment = VariableAssignment
        self.contexts = EXECUTION_CONTEXTS
        for owner, name in (
            (Languages, "_import_language_module"),
            (LibraryKeyword, "_resolve_args_until"),
            (KeywordStore, "_get_runner"),
            (EXECUTION_CONTEXTS, "_contexts"),
            (LOGGER, "disable_message_cache"),
        ):
            if not hasattr(owner, name):
                raise LookupError("%s.%s" % (getattr(owner, "__name__", type(owner).__name__), name))
        # The keywords a Run Keyword variant runs, as its dry run finds them:
        # the method's name changed in 7.2.
        if hasattr(RunKeywordRunner, "_get_dry_run_children"):
            self.run_keyword_children = lambda kw, args: RunKeywordRunner(
                kw, dry_run_children=True
            )._get_dry_run_children(kw, args)
        elif hasattr(RunKeywordRunner, "_get_dry_run_keywords"):
            self.run_keyword_children = lambda kw, args: RunKeywordRunner(
                kw, execute_in_dry_run=True
            )._get_dry_run_keywords(kw, args)
        else:
            raise LookupError("RunKeywordRunner._get_dry_run_children")

        class BuiltInLanguagesOnly(Languages):
            """Robot Framework's own languages; a module a Language line
            names is never imported."""

            def __init__(self, *args, **named):
                self.refused = []
                super().__init__(*args, **named)

            def _import_language_module(self, name_or_path):
                self.refused.append(str(name_or_path))
                raise DataError("Language '%s' is not one of Robot Framework's own." % name_or_path)

        self.Languages = BuiltInLanguagesOnly
        # Robot Framework's messages reach the collector below, not a
        # console, and are not kept for an output file that never comes.
        LOGGER.unregister_console_logger()
        LOGGER.disable_message_cache()


class _Messages:
    """Robot Framework's errors while it reads the script."""

    def __init__(self):
        self.errors = []

    def message(self, msg):
        if getattr(msg, "level", "") == "ERROR":
            self.errors.append(msg.message)


class _Checkpoint:
    """The platform's checkpoint library as scripts see it."""

    ROBOT_LIBRARY_SCOPE = "GLOBAL"

    def __init__(self, completed_steps=""):
        pass

    def should_skip(self, step_id):
        return False


_PLAIN = re.compile(r"\w+(?: \w+)*|[/:]|\\n|[-+]?(?:\d[\d_]*(?:\.[\d_]*)?(?:[eE][-+]?\d+)?|0[xXoObB][0-9a-fA-F_]+)")
_IMPORTS_AT_RUN_TIME = ("Import Library", "Import Resource", "Import Variables")


class _KeywordLists:
    """The allowed libraries' keywords and their argument lists, read
    from each library once and kept in the cache folder by library, the
    file it is loaded from, Robot Framework's and Python's version. Every
    check uses the kept form, so the first check and later ones agree."""

    def __init__(self, rf, folder):
        self.rf = rf
        self.folder = folder
        self.loaded = {}  # name -> TestLibrary, or None when missing

    def library(self, name):
        if name not in self.loaded:
            self.loaded[name] = self._load(name)
        return self.loaded[name]

    def _import_name(self, name):
        return "robot.libraries." + name if name in self.rf.STDLIBS else name

    def _key(self, name):
        try:
            spec = importlib.util.find_spec(self._import_name(name))
        except (ImportError, ValueError):
            return None
        if spec is None:
            return None
        origin = spec.origin or ""
        try:
            stat = os.stat(origin)
            stamp = "%s:%d:%d" % (origin, stat.st_size, stat.st_mtime_ns)
        except OSError:
            stamp = origin
        text = "\n".join([str(LIST_FORMAT), name, self.rf.version, sys.version, stamp])
        return hashlib.sha256(text.encode("utf-8", "surrogateescape")).hexdigest()[:32]

    def _load(self, name):
        if name == "BuiltIn":  # already imported: Robot Framework runs on it
            return self.rf.TestLibrary.from_name("BuiltIn")
        key = self._key(name)
        if key is None:
            return None
        path = os.path.join(self.folder, "%s-%s.json" % (re.sub(r"[^\w.]", "_", name), key)) if self.folder else None
        keywords = self._read(path) if path else None
        if keywords is None:
            try:
                real = self.rf.TestLibrary.from_name(name)
            except Exception:  # a library that cannot be imported here
                return None
            keywords = [self._describe(kw) for kw in real.keywords]
            if path:
                self._write(path, keywords)
        return self._library_from(name, keywords)

    @staticmethod
    def _describe(kw):
        args = kw.args
        return {
            "name": kw.name,
            "positional_only": list(args.positional_only),
            "positional_or_named": list(args.positional_or_named),
            "var_positional": args.var_positional,
            "named_only": list(args.named_only),
            "var_named": args.var_named,
            "defaults": sorted(args.defaults),
        }

    def _library_from(self, name, keywords):
        members = {"ROBOT_LIBRARY_SCOPE": "GLOBAL"}
        P = inspect.Parameter
        for i, kw in enumerate(keywords):
            defaults = set(kw["defaults"])
            params = [P("self", P.POSITIONAL_ONLY)]
            for kind, names in ((P.POSITIONAL_ONLY, kw["positional_only"]),
                                (P.POSITIONAL_OR_KEYWORD, kw["positional_or_named"])):
                params += [P(n, kind, default=None) if n in defaults else P(n, kind) for n in names]
            if kw["var_positional"]:
                params.append(P(kw["var_positional"], P.VAR_POSITIONAL))
            params += [P(n, P.KEYWORD_ONLY, default=None) if n in defaults else P(n, P.KEYWORD_ONLY)
                       for n in kw["named_only"]]
            if kw["var_named"]:
                params.append(P(kw["var_named"], P.VAR_KEYWORD))

            def method(self, *args, **named):
                return None

            method.__signature__ = inspect.Signature(params)
            method.robot_name = kw["name"]
            members["keyword_%d" % i] = method
        code = type(name.replace(".", "_"), (), members)
        return self.rf.TestLibrary.from_class(code, name=name, real_name=name)

    @staticmethod
    def _read(path):
        try:
            with open(path, encoding="utf-8") as file:
                data = json.load(file)
        except (OSError, ValueError):
            return None
        if not isinstance(data, dict) or data.get("format") != LIST_FORMAT:
            return None
        keywords = data.get("keywords")
        fields = {"name": str, "positional_only": list, "positional_or_named": list, "named_only": list,
                  "defaults": list}
        if not isinstance(keywords, list):
            return None
        for kw in keywords:
            if not isinstance(kw, dict) or any(not isinstance(kw.get(f), t) for f, t in fields.items()):
                return None
        return keywords

    @staticmethod
    def _write(path, keywords):
        temporary = "%s.%d.tmp" % (path, os.getpid())
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0), 0o600)
            with os.fdopen(fd, "w", encoding="utf-8") as file:
                json.dump({"format": LIST_FORMAT, "keywords": keywords}, file)
            os.replace(temporary, path)
            # The same library's lists of other versions go.
            folder, mine = os.path.split(path)
            prefix = mine.rsplit("-", 1)[0] + "-"
            for other in os.listdir(folder):
                if other.startswith(prefix) and other.endswith(".json") and other != mine:
                    os.unlink(os.path.join(folder, other))
        except OSError:
            try:
                os.unlink(temporary)
            except OSError:
                pass


class _NoCaller:
    """Stands for the execution context Robot Framework's keyword lookup
    asks who calls (nobody: no suite runs)."""

    user_keywords = ()
    test = None

    def __init__(self, languages):
        self.languages = languages


class _Check:
    def __init__(self, rf, keyword_lists, allowed, checkpoint, checkpoint_argument):
        self.rf = rf
        self.keyword_lists = keyword_lists
        self.allowed = allowed
        self.checkpoint = checkpoint
        self.checkpoint_argument = checkpoint_argument
        self.errors = []
        self.more_errors = 0
        self.refused = []
        self.missing = []
        self.runners = {}

    # --- what is reported ---------------------------------------------
    def error(self, line, where, text):
        if len(self.errors) >= MAX_ERRORS:
            self.more_errors += 1
            return
        prefix = "Line %d" % line if line else ""
        if where:
            prefix = "%s (%s)" % (prefix, where) if prefix else where[0].upper() + where[1:]
        message = "%s: %s" % (prefix, _short(text)) if prefix else _short(text)
        if message not in self.errors:
            self.errors.append(message)

    def refuse(self, line, what):
        entry = [line or 0, _short(what)]
        if entry not in self.refused and len(self.refused) < MAX_ERRORS:
            self.refused.append(entry)

    # --- the whole check ------------------------------------------------
    def run(self, data):
        rf = self.rf
        languages = rf.Languages()
        messages = _Messages()
        rf.LOGGER.register_logger(messages)
        try:
            try:
                model = rf.get_model(io.BytesIO(data), data_only=True, lang=languages)
            except rf.DataError as error:
                if languages.refused:
                    self.refuse(0, "configures a language: %s" % languages.refused[0])
                else:
                    self.error(0, "", "The script cannot be read: %s" % error)
                return
            self.read_statements(model)
            if languages.refused and not any(what.startswith("configures") for _, what in self.refused):
                self.refuse(0, "configures a language: %s" % languages.refused[0])
            suite = rf.TestSuite.from_model(model)
        finally:
            rf.LOGGER.unregister_logger(messages)
        for text in messages.errors:
            match = re.match(r"Error in file '.*?' on line (\d+): (.*)\Z", text, re.S)
            if match:
                self.error(int(match.group(1)), "", match.group(2))
            else:
                self.error(0, "", text)
        store = self.keyword_store(suite)
        if store is None or self.refused:
            return
        self.languages = store.languages
        rf.contexts._contexts.append(_NoCaller(store.languages))
        try:
            self.check_suite(suite, store)
        finally:
            rf.contexts._contexts.pop()

    # --- what may not be in a script at all ------------------------------
    def read_statements(self, model):
        import ast

        for node in ast.walk(model):
            if not isinstance(node, self.rf.Statement):
                continue
            first = node.tokens[0].value if node.tokens else ""
            if node.type == "CONFIG" or (node.type == "ERROR" and self.rf.normalize(first).startswith("language:")):
                self.refuse(node.lineno, "configures a language: %s" % " ".join(t.value for t in node.tokens))
                continue
            if node.type in ("DOCUMENTATION", "METADATA"):
                # As Robot Framework joins the lines: one that ends in a
                # backslash goes on in the next without a break.
                values = [node.value] + ([node.name] if node.type == "METADATA" else [])
                for value in values:
                    problem = self.variable_problem(value)
                    if problem:
                        self.refuse(node.lineno, problem)
                continue
            for token in node.tokens:
                if token.type in ("SEPARATOR", "EOL", "EOS", "COMMENT", "CONTINUATION"):
                    continue
                if token.type == "KEYWORD NAME":
                    problem = self.embedded_problem(token.value)
                else:
                    problem = self.variable_problem(token.value)
                if problem:
                    self.refuse(token.lineno, problem)

    def embedded_problem(self, name):
        """A user keyword's name: embedded arguments with Robot Framework's
        own pattern only (a pattern of the script's would be matched against
        every call)."""
        rest = name
        while rest:
            match = self.rf.search_variable(rest, ignore_errors=True)
            if match.start < 0:
                return None
            if ":" in (match.base or ""):
                return "gives an embedded argument a pattern of its own: %s" % match.match
            if match.identifier != "$" or match.items or not _PLAIN.fullmatch(match.base or ""):
                return "uses a variable that is not a plain name: %s" % match.match
            rest = match.after
        return None

    def variable_problem(self, value):
        rest = value
        while rest:
            try:
                match = self.rf.search_variable(rest, ignore_errors=True)
            except Exception:
                return "uses a variable Robot Framework cannot read: %s" % rest[:80]
            if match.start < 0:
                return None
            if match.identifier == "%":
                return "reads the environment: %s" % match.match
            base = match.base or ""
            if base.startswith("{") and base.endswith("}"):
                return "evaluates Python: %s{{" % match.identifier
            if not _PLAIN.fullmatch(base):
                return "uses a variable that is not a plain name: %s" % match.match
            for item in match.items:
                problem = self.variable_problem(item)
                if problem:
                    return problem
            rest = match.after
        return None

    # --- imports ----------------------------------------------------------
    def keyword_store(self, suite):
        rf = self.rf
        libraries = ["BuiltIn", "Easter"]
        for item in suite.resource.imports:
            kind = str(item.type).upper()
            args = tuple(item.args or ())
            plain = kind == "LIBRARY" and not item.alias
            if plain and item.name in self.allowed and not args:
                libraries.append(item.name)
            elif plain and item.name == self.checkpoint and args in ((), (self.checkpoint_argument,)):
                libraries.append(self.checkpoint)
            else:
                words = [kind.title(), item.name, *args] + (["AS", item.alias] if item.alias else [])
                self.refuse(item.lineno, "imports %s" % "    ".join(str(w) for w in words))
        if self.refused:
            return None
        store = rf.KeywordStore(suite.resource, rf.Languages())
        for name in dict.fromkeys(libraries):
            if name == self.checkpoint:
                library = rf.TestLibrary.from_class(_Checkpoint, name="checkpoint_library",
                                                    real_name="checkpoint_library")
            else:
                library = self.keyword_lists.library(name)
            if library is None:
                self.missing.append(name)
                continue
            store.libraries[library.name] = library
        return store

    # --- keyword calls ------------------------------------------------------
    def check_suite(self, suite, store):
        if not suite.tests:
            self.error(0, "", "Suite '%s' contains no tests or tasks." % (suite.name or "Test Script"))
        self.fixture(suite.setup, "", store)
        self.fixture(suite.teardown, "", store)
        for test in suite.tests:
            where = "task '%s'" % test.name
            if getattr(test, "error", None):
                self.error(test.lineno, where, test.error)
            elif not test.name:
                self.error(test.lineno, where, "Task name cannot be empty.")
            elif not test.body:
                self.error(test.lineno, where, "Task cannot be empty.")
            self.fixture(test.setup, where, store)
            self.body(test.body, where, store)
            self.fixture(test.teardown, where, store)
        for kw in suite.resource.keywords:
            where = "keyword '%s'" % kw.name
            if getattr(kw, "error", None):
                self.error(kw.lineno, where, kw.error)
            elif not kw.body:
                self.error(kw.lineno, where, "User keyword cannot be empty.")
            self.fixture(kw.setup, where, store)
            self.body(kw.body, where, store)
            self.fixture(kw.teardown, where, store)

    def fixture(self, fixture, where, store):
        if fixture and fixture.name and self.rf.normalize(fixture.name) != "none":
            self.call(fixture.name, tuple(fixture.args), (), fixture.lineno, where, store)

    def body(self, items, where, store):
        for item in items:
            error = getattr(item, "error", None)
            if error:
                self.error(item.lineno, where, error)
                continue
            if getattr(item, "type", None) in ("KEYWORD", "SETUP", "TEARDOWN") and hasattr(item, "assign"):
                self.call(item.name, tuple(item.args), tuple(item.assign), item.lineno, where, store)
                continue
            inner = getattr(item, "body", None)
            if inner is not None:
                self.body(inner, where, store)

    def runner(self, name, store):
        cached = self.runners.get(name)
        if cached is None:
            try:
                cached = (store.get_runner(name, len(self.errors) < MAX_ERRORS), None)
            except self.rf.DataError as error:
                cached = (None, str(error))
            except Exception as error:  # a name Robot Framework cannot look up
                cached = (None, "Keyword '%s' cannot be found: %s" % (name, type(error).__name__))
            self.runners[name] = cached
        return cached

    def call(self, name, args, assign, line, where, store, depth=0):
        rf = self.rf
        if assign:
            try:
                rf.VariableAssignment(list(assign)).validate_assignment()
            except rf.DataError as error:
                self.error(line, where, error)
        if not isinstance(name, str) or not name:
            self.error(line, where, "Keyword name cannot be empty.")
            return
        if rf.search_variable(name, ignore_errors=True).start >= 0:
            self.refuse(line, "names a keyword with a variable: %s" % name)
            return
        runner, failure = self.runner(name, store)
        if runner is None:
            if not (self.missing and failure.startswith("No keyword with name")):
                self.error(line, where, failure)
            return
        kw = runner.keyword
        if isinstance(kw, rf.LibraryKeyword):
            if kw.owner.real_name == "BuiltIn" and kw.name in _IMPORTS_AT_RUN_TIME:
                self.refuse(line, "imports at run time: %s" % "    ".join((name,) + args))
                return
            given = tuple(getattr(runner, "embedded_args", ())) + args
        else:
            given = args
        try:
            kw.resolve_arguments(list(given), variables=None, languages=self.languages)
        except rf.DataError as error:
            self.error(line, where, error)
            return
        except Exception as error:  # a converter that rejects a literal
            self.error(line, where, "%s: %s" % (type(error).__name__, error))
            return
        if isinstance(kw, rf.LibraryKeyword) and kw._resolve_args_until is not None and depth < 20:
            try:
                children = list(rf.run_keyword_children(kw, list(args)))
            except rf.DataError as error:
                self.error(line, where, error)
                return
            except (ValueError, IndexError):  # a variant without a keyword name argument
                return
            for child in children:
                self.call(child.name, tuple(child.args), (), line, where, store, depth + 1)


def _check(rf, keyword_lists, data):
    allowed = [n for n in os.environ.get("OMBRIX_ALLOWED_LIBRARIES", "").split(":") if n]
    check = _Check(
        rf,
        keyword_lists,
        allowed,
        os.environ.get("OMBRIX_CHECKPOINT_LIBRARY", ""),
        os.environ.get("OMBRIX_CHECKPOINT_ARGUMENT", ""),
    )
    gc.disable()
    try:
        check.run(data)
    finally:
        gc.enable()
    errors = list(check.errors)
    if check.more_errors:
        errors.append("... and %d more errors" % check.more_errors)
    return {"errors": errors, "refused": check.refused, "missing": check.missing}


def main():
    _setup_path()
    try:
        import robot  # noqa: F401
    except ImportError:
        sys.stderr.write("No module named robot\n")
        return NO_ROBOT
    try:
        rf = _Robot()
    except (ImportError, LookupError) as missing:
        version = getattr(sys.modules.get("robot"), "__version__", "?")
        _answer({"unsupported": "Robot Framework %s lacks %s" % (version, missing)})
        return UNSUPPORTED
    keyword_lists = _KeywordLists(rf, os.environ.get("OMBRIX_LIBRARY_CACHE", ""))
    _answer({"ready": {"robot": rf.version, "python": "%d.%d.%d" % sys.version_info[:3]}})
    gc.freeze()
    requests = sys.stdin.buffer
    while True:
        header = requests.readline(64)
        if not header:
            return 0
        words = header.split()
        if len(words) != 2 or words[0] != b"check" or not words[1].isdigit():
            _answer({"failed": "request not understood"})
            return 2
        size = int(words[1])
        data = requests.read(size)
        if len(data) != size:
            return 2
        try:
            result = _check(rf, keyword_lists, data)
        except Exception as error:  # reported without its text: it may quote the machine
            import traceback

            traceback.print_exc(file=sys.stderr)
            result = {"failed": "the check stopped on %s" % type(error).__name__}
        _answer(result)


if __name__ == "__main__":
    sys.exit(main())
