"""Folder-tree routines watched from outside Wine.

Wine 8 cannot make junctions or symbolic links from Windows code
(CreateSymbolicLinkW is a stub, FSCTL_SET_REPARSE_POINT fails), so the links
are Unix symlinks made here, which Wine lists with FILE_ATTRIBUTE_DIRECTORY |
FILE_ATTRIBUTE_REPARSE_POINT. A spare drive letter is mapped through the
prefix's dosdevices folder, so the drive-root refusals are tried on a real
root that holds nothing else. The Windows calls are read from Wine's file
trace (WINEDEBUG=trace+file).

Usage: folder_tree_wine_test.py BUILD_DIR FOLDER_TREE_PROBE_EXE
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

BUILD_DIR = ""
PROBE = ""

TRACE_CALL = re.compile(r'trace:file:(\w+) L"((?:[^"\\]|\\.)*)"')


def drive_c():
    return os.path.join(BUILD_DIR, "wineprefix", "drive_c")


def run_probe(args, trace=False):
    env = dict(os.environ)
    env["WINEDEBUG"] = "trace+file" if trace else "-all"
    result = subprocess.run(
        [os.path.join(BUILD_DIR, "wine-run.sh"), PROBE] + args,
        env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("probe failed: %r" % result.stderr[-2000:])
    calls = []
    for line in result.stderr.decode("utf-8", "replace").splitlines():
        match = TRACE_CALL.search(line)
        if match:
            calls.append((match.group(1), match.group(2).replace("\\\\", "\\")))
    return result.stdout.decode().split(), calls


def make_file(path, text="x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def listing(top):
    out = []
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            out.append(os.path.relpath(os.path.join(folder, name), top))
    return sorted(out)


class Scratch(unittest.TestCase):
    name = ""

    def setUp(self):
        self.root = os.path.join(drive_c(), "support_wine_" + self.name)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self.win_root = "C:\\support_wine_" + self.name

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)


class CreateFolderTreeCalls(Scratch):
    name = "create"

    def test_every_level_after_the_drive_in_order(self):
        path = self.win_root + "\\a\\b\\c"
        out, calls = run_probe(["create", path], trace=True)
        self.assertEqual(out, ["1"])
        made = [arg for fn, arg in calls if fn == "CreateDirectoryW"]
        self.assertEqual(made, [self.win_root, self.win_root + "\\a", self.win_root + "\\a\\b", path])
        self.assertNotIn("C:", made)
        self.assertTrue(os.path.isdir(os.path.join(self.root, "a", "b", "c")))

    def test_trailing_backslash_asks_twice_for_the_last_level(self):
        path = self.win_root + "\\t\\"
        out, calls = run_probe(["create", path], trace=True)
        self.assertEqual(out, ["1"])
        made = [arg for fn, arg in calls if fn == "CreateDirectoryW"]
        self.assertEqual(made, [self.win_root, self.win_root + "\\t", path])


class LinksInsideTheTree(Scratch):
    name = "links"

    def setUp(self):
        super().setUp()
        self.target = os.path.join(self.root, "target")
        make_file(os.path.join(self.target, "keep.txt"))
        make_file(os.path.join(self.target, "inner", "deep.txt"))
        self.target_listing = listing(self.target)
        self.tree = os.path.join(self.root, "tree")
        make_file(os.path.join(self.tree, "plain.txt"))
        make_file(os.path.join(self.tree, "sub", "x.txt"))
        os.symlink("../target", os.path.join(self.tree, "dirlink"))
        os.symlink(self.target, os.path.join(self.tree, "sub", "abslink"))

    def check_links_not_followed(self, calls):
        self.assertEqual(listing(self.target), self.target_listing)
        listed = [arg for fn, arg in calls if fn == "FindFirstFileExW"]
        self.assertFalse([p for p in listed if "dirlink" in p or "abslink" in p], listed)
        removed = [arg for fn, arg in calls if fn == "RemoveDirectoryW"]
        self.assertIn(self.win_root + "\\tree\\dirlink", removed)
        self.assertIn(self.win_root + "\\tree\\sub\\abslink", removed)
        self.assertFalse(os.path.exists(os.path.join(self.tree, "plain.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.tree, "sub", "x.txt")))

    def test_delete_removes_the_links_and_never_what_they_point_at(self):
        out, calls = run_probe(["delete", self.win_root + "\\tree"], trace=True)
        self.check_links_not_followed(calls)
        # Wine 8 resolves a symlink before removing it, so RemoveDirectoryW on a
        # link to a full folder fails there and the tree keeps the links; on
        # Windows the junctions go and the tree with them.
        if os.path.lexists(os.path.join(self.tree, "dirlink")):
            self.assertEqual(out, ["0"])
        else:
            self.assertNotEqual(out, ["0"])

    def test_empty_directory_removes_the_links_and_never_what_they_point_at(self):
        out, calls = run_probe(["empty", self.win_root + "\\tree"], trace=True)
        self.check_links_not_followed(calls)
        self.assertTrue(os.path.isdir(self.tree))


class DriveRootsRefused(Scratch):
    name = "driveroot"
    letter = "q"

    def setUp(self):
        super().setUp()
        make_file(os.path.join(self.root, "canary.txt"))
        make_file(os.path.join(self.root, "folder", "inside.txt"))
        make_file(os.path.join(self.root, "sub", "gone.txt"))
        self.device = os.path.join(BUILD_DIR, "wineprefix", "dosdevices", self.letter + ":")
        if os.path.lexists(self.device):
            os.remove(self.device)
        os.symlink(self.root, self.device)

    def tearDown(self):
        os.remove(self.device)
        super().tearDown()

    def test_every_spelling_of_the_root_is_left_alone(self):
        roots = ["Q:", "q:", "Q:\\", "q:/", "Q:\\\\", "q:\\\\\\", "q://", "Q:/\\", "Q:\\/"]
        out, _ = run_probe(["empty"] + roots)
        self.assertEqual(len(out), len(roots))
        self.assertTrue(os.path.exists(os.path.join(self.root, "canary.txt")))
        self.assertTrue(os.path.exists(os.path.join(self.root, "folder", "inside.txt")))
        # The same drive works: a folder on it is emptied.
        run_probe(["empty", "Q:\\sub"])
        self.assertTrue(os.path.isdir(os.path.join(self.root, "sub")))
        self.assertEqual(os.listdir(os.path.join(self.root, "sub")), [])
        self.assertTrue(os.path.exists(os.path.join(self.root, "canary.txt")))


def main():
    global BUILD_DIR, PROBE
    BUILD_DIR, PROBE = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
