"""scripts/check-includes.sh over small trees: a tree that keeps to the rooms passes, and each
kind of breach fails with a line naming it."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-includes.sh")

# A tree that keeps to the rules: every room, main.cpp, the allowed outside headers.
CLEAN = {
    "shell/qv_interfaces.h": "",
    "shell/other.h": "",
    "decode/decoders.h": "",
    "tiff/tags.h": "",
    "host/support/text.h": "",
    "host/support/text.cpp": '#include "host/support/text.h"\n',
    "host/session/stream.h": '#include "shell/qv_interfaces.h"\n#include "host/support/text.h"\n',
    "host/session/stream.cpp": '#include "host/session/stream.h"\n',
    "host/info/json.h": '#include "host/session/stream.h"\n',
    "host/info/json.cpp": '#include "json.h"\n',
    "host/render/blocks.h": '#include "decode/decoders.h"\n#include "host/session/stream.h"\n',
    "host/render/blocks.cpp": '#include "host/render/blocks.h"\n',
    "host/main.cpp": '#include "host/info/json.h"\n#include "host/render/blocks.h"\n',
}

# (name, file changed or added, its text, words the breach's line holds)
BREACHES = [
    ("session reaches info", "host/session/stream.cpp",
     '#include "host/session/stream.h"\n#include "host/info/json.h"\n', "session/ may not reach info/"),
    ("info reaches render", "host/info/json.cpp", '#include "host/render/blocks.h"\n',
     "info/ may not reach render/"),
    ("render reaches info", "host/render/blocks.cpp", '#include "host/info/json.h"\n',
     "render/ may not reach info/"),
    ("support reaches session", "host/support/text.cpp", '#include "host/session/stream.h"\n',
     "support/ may not reach session/"),
    ("info uses a decoder", "host/info/json.cpp", '#include "decode/decoders.h"\n',
     "only render/ uses the decoders"),
    ("a room reaches the core", "host/render/blocks.cpp", '#include "tiff/tags.h"\n',
     "no room of the host reaches the core"),
    ("a room reaches the shell's inside", "host/session/stream.cpp", '#include "shell/other.h"\n',
     "only\nthrough qv_interfaces.h"),
    ("an include that names no file", "host/info/json.cpp", '#include "host/info/gone.h"\n',
     "names no file"),
    ("a file outside the rooms", "host/loose.cpp", "", "not in a room"),
    ("two units reach each other through a header", "host/render/budget.h",
     '#include "host/render/plan.h"\n', "reach each other"),
]


def write_tree(folder, files):
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def check(folder):
    return subprocess.run(["bash", SCRIPT, folder], capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            write_tree(folder, CLEAN)
            result = check(folder)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("keep to their rooms", result.stdout)

    def test_each_breach_fails_and_is_named(self):
        for name, path, text, words in BREACHES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                files = dict(CLEAN)
                files[path] = text
                if "reach each other" in words:
                    # plan.cpp reaches budget.h through plan.h; budget.h includes plan.h back.
                    files["host/render/plan.h"] = '#include "host/render/blocks.h"\n'
                    files["host/render/plan.cpp"] = (
                        '#include "host/render/plan.h"\n#include "host/render/budget.h"\n')
                write_tree(folder, files)
                result = check(folder)
                self.assertEqual(result.returncode, 1, result.stdout)
                for word in words.split("\n"):
                    self.assertIn(word, result.stdout)


if __name__ == "__main__":
    unittest.main()
