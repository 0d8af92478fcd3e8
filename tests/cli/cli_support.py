"""Shared plumbing of the command-line tests: where qvhost and the files are, running it, and
comparing JSON with its key order."""

import json
import os
import subprocess
import sys
import unittest

QVHOST = os.environ.get("QVHOST", "")
# The external corpus, when it is there (an empty or absent folder otherwise).
CORPUS_DIR = os.environ.get("QV_CORPUS_DIR", "")
SAMPLES_DIR = os.environ.get("QV_SAMPLES_DIR", "")
# The project's own fax and Deflate files, written at build time, and their fax picture.
OWN_FIXTURES_DIR = os.environ.get("QV_OWN_FIXTURES", "")

SERVICE = "QV Image File Service"
KIND = "QV Image File Reader"
TYPE_NAME = "TIFF"
DESCRIPTION = "TIFF 5.0 Class B, G, P, R Reader"
EXTENSIONS = ["tif", "tiff"]


def require_qvhost(case):
    if not QVHOST or not os.access(QVHOST, os.X_OK):
        case.fail(f"QVHOST must name the qvhost program (got {QVHOST!r})")


def run(*args, cwd=None):
    return subprocess.run([QVHOST, *args], capture_output=True, text=True, timeout=120,
                          cwd=cwd)


def pairs(text):
    """JSON with every object as a list of (key, value) pairs: key order becomes comparable."""
    return json.loads(text, object_pairs_hook=list)


def as_pairs(value):
    """A Python value with every dict turned into its list of (key, value) pairs."""
    if isinstance(value, dict):
        return [(k, as_pairs(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [as_pairs(v) for v in value]
    return value


def read_bytes(path):
    with open(path, "rb") as stream:
        return stream.read()


def tiff_files(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.lower().endswith((".tif", ".tiff")))


def own_and_corpus_files():
    """The project's own fax and Deflate files, then the corpus's when it is there."""
    files = tiff_files(OWN_FIXTURES_DIR)
    if os.path.isdir(CORPUS_DIR):
        files += tiff_files(CORPUS_DIR)
    return files


def external(case_class):
    """Marks a test class that reads the external corpus: it runs only in the external set."""
    case_class.external = True
    return case_class


def info_json(case, path):
    """Runs `qvhost info --json path`: (exit status, parsed object as dict, object as pairs)."""
    result = run("info", "--json", path)
    case.assertEqual(result.stderr, "", f"stderr of info --json {path}")
    try:
        ordered = pairs(result.stdout)
    except json.JSONDecodeError as error:
        case.fail(f"info --json {path} printed no JSON: {error}\n{result.stdout[:400]}")
    return result.returncode, json.loads(result.stdout), ordered


def check_header(case, description, path):
    """The parts of the object that do not depend on the file's contents."""
    case.assertEqual(description["file"], path)
    case.assertEqual(description["module"], {"service": SERVICE, "kind": KIND})
    analyzer = description["analyzer"]
    case.assertEqual(analyzer["typeName"], TYPE_NAME)
    case.assertEqual(analyzer["description"], DESCRIPTION)
    case.assertEqual(analyzer["extensions"], EXTENSIONS)
    # The notice is three lines, separated by single line feeds, none after the last.
    notice = analyzer["notice"]
    case.assertIsInstance(notice, str)
    lines = notice.split("\n")
    case.assertEqual(len(lines), 3, notice)
    case.assertTrue(all(lines), notice)


def main():
    """Runs the script's own tests, or with QV_TEST_SET=external those that read the corpus."""
    wanted = os.environ.get("QV_TEST_SET", "own") == "external"
    module = sys.modules["__main__"]
    names = [name for name, value in vars(module).items()
             if isinstance(value, type) and issubclass(value, unittest.TestCase)
             and value.__module__ == "__main__" and getattr(value, "external", False) == wanted]
    unittest.main(defaultTest=names, verbosity=1)
