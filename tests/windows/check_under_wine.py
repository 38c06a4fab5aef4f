#!/usr/bin/env python3
"""The Windows program run under Wine as a sysop runs it: the example
converted with the output going to a pipe, the panel in a console of 80 x 25
(a tmux pane) read back cell by cell, and a run while another Windows
process holds the area file open for writing.

Usage: check_under_wine.py BUILD-DIR  (WINEPREFIX and WINEDEBUG as set)"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = None
WINE = os.environ.get("ARECON_WINE", "/usr/lib/wine/wine64")
TITLE = "[ARECON 1.01  Imail 1.70 -> Maximus 3.0 Converter]"


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


class ProgramDirectory:
    """The program and the example's control file in build/, the tosser's
    files in examples/imail/, as the example's control file expects."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="arecon-wine-")
        os.makedirs(os.path.join(self.path, "build"))
        shutil.copy(os.path.join(BUILD, "arecon.exe"), os.path.join(self.path, "build"))
        shutil.copy(os.path.join(SOURCE, "examples", "ARECON.CTL"), os.path.join(self.path, "build"))
        shutil.copytree(os.path.join(SOURCE, "examples", "imail"), os.path.join(self.path, "examples", "imail"))

    def __truediv__(self, name):
        return os.path.join(self.path, name)

    def run(self, *args, env=None):
        # The program ends with 0, 2 or 3 only. Now and then Wine itself
        # ends a start with 1 and nothing said, before the program ran
        # (seen on loaded machines, never reproduced alone): such a start
        # is made again, once, and told, so that a real exit status 1 still
        # fails the check.
        for attempt in range(2):
            result = subprocess.run([WINE, "build/arecon.exe", *args], cwd=self.path, stdin=subprocess.DEVNULL,
                                    capture_output=True,
                                    env=dict(os.environ, **dict({"IMAIL": "examples/imail"}, **(env or {}))),
                                    timeout=120)
            if result.returncode != 1 or result.stdout or result.stderr or attempt == 1:
                return result
            print("note: Wine ended a start with 1 and no output; started again", file=sys.stderr)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Tmux:
    """A tmux server of its own, ended with the test."""

    def __init__(self):
        self.socket = "arecon-wine-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)

    def __call__(self, *args):
        return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-L", self.socket, *args], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def kill(self):
        self("kill-server")
        # tmux leaves its socket behind when its server is killed.
        directory = os.environ.get("TMUX_TMPDIR") or "/tmp"
        try:
            os.unlink(os.path.join(directory, "tmux-%d" % os.getuid(), self.socket))
        except FileNotFoundError:
            pass


@contextlib.contextmanager
def held_for_writing(test, directory, name):
    """Another Windows program holding `name` (in `directory`) open for
    writing until the block ends; it must then end well."""
    release = directory / "release"
    holder = subprocess.Popen([WINE, os.path.join(BUILD, "tests", "windows", "hold_for_writing.exe"), name,
                               "release"], cwd=directory.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        test.assertEqual(holder.stdout.readline(), "held\n", holder.stderr.read() if holder.poll() else "")
        yield
    finally:
        open(release, "w").close()
        holder.communicate(timeout=60)
    test.assertEqual(holder.returncode, 0)


@contextlib.contextmanager
def held_open(test, directory, name, access, share):
    """Another Windows program holding `name` (in `directory`) open with
    `access` (r, w, rw) and letting in the readers, writers and deleters of
    `share` (r, w, d; - for none) until the block ends."""
    release = directory / "release"
    holder = subprocess.Popen([WINE, os.path.join(BUILD, "tests", "windows", "hold_open.exe"), access, share, name,
                               "release"], cwd=directory.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        test.assertEqual(holder.stdout.readline(), "held\n", holder.stderr.read() if holder.poll() else "")
        yield
    finally:
        open(release, "w").close()
        holder.communicate(timeout=60)
        os.remove(release)
    test.assertEqual(holder.returncode, 0)


class ExampleConversion(unittest.TestCase):
    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)

    def replace_lineends_line(self, replacement):
        control = read(self.dir / "build/ARECON.CTL")
        self.assertIn(b"\nlineends lf\n", control)
        with open(self.dir / "build/ARECON.CTL", "wb") as f:
            f.write(control.replace(b"\nlineends lf\n", replacement))

    def test_converts_the_example_to_the_expected_file(self):
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        # The path as Windows names it: a drive letter and single backslashes.
        self.assertRegex(result.stdout.decode(), r"^8 areas written to [A-Z]:\\[^\n]*[^\\]\\build\\msgarea\.ctl"
                                                 r"; control file [A-Z]:\\[^\n]*\\build\\ARECON\.CTL\n$")
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected")))
        self.assertEqual(sorted(os.listdir(self.dir / "build")), ["ARECON.CTL", "arecon.exe", "msgarea.ctl"])

    def test_the_example_in_crlf_is_the_expected_file_with_crlf_line_ends(self):
        # The example is written for the BBS's Unix build; the DOS and OS/2
        # builds' sysops change its lineends line.
        self.replace_lineends_line(b"\nlineends crlf\n")
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected"))
        self.assertNotIn(b"\r", expected)
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), expected.replace(b"\n", b"\r\n"))

    def test_without_a_lineends_line_crlf_is_written_without_a_warning(self):
        # Beside this build run the BBS's DOS and OS/2 builds, which read
        # CR LF; the Linux build warns of it, this one must not.
        self.replace_lineends_line(b"\n")
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        expected = read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected"))
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), expected.replace(b"\n", b"\r\n"))

    def test_a_drive_letter_path_with_backslashes_names_the_control_file(self):
        windows = windows_path(self.dir / "build/ARECON.CTL")
        self.assertRegex(windows, r"^[A-Z]:\\")
        result = self.dir.run("-c", windows)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected")))


class LockedAreaFile(unittest.TestCase):
    """A tosser writing IMAIL.AR: another Windows process (in the same Wine)
    holds it open for writing."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)

    def test_the_run_fails_while_it_is_held_and_converts_after(self):
        with held_for_writing(self, self.dir, "examples\\imail\\IMAIL.AR"):
            result = self.dir.run()
            self.assertEqual(result.returncode, 3)
            self.assertEqual(result.stdout, b"")
            # The file system finds the name in any case; it is told as the
            # folder holds it.
            self.assertRegex(result.stderr.decode(), r"^arecon: Error: could not open IMAIL.AR: [A-Z]:\\.*"
                                                     r"\\examples\\imail\\IMAIL\.AR: locked by another process\n$")
            self.assertFalse(os.path.exists(self.dir / "build/msgarea.ctl"))
            self.assertEqual(sorted(os.listdir(self.dir / "build")), ["ARECON.CTL", "arecon.exe"])
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)


def windows_path(path):
    """The name Wine gives a Linux path (its drive letter and backslashes).
    Wine now and then fails to start winepath itself ("Application could
    not be started", on loaded machines): it is started again, once, and a
    second failure fails the check rather than give a wrong name."""
    for attempt in range(2):
        result = subprocess.run([WINE, "winepath", "-w", path], capture_output=True, text=True, timeout=60)
        name = result.stdout.strip()
        if result.returncode == 0 and re.fullmatch(r"[A-Za-z]:\\[^\n]*", name):
            return name
        print("note: winepath failed (%d: %r); started again" % (result.returncode, name), file=sys.stderr)
    raise AssertionError("winepath gave no name for %s" % path)


class NamesBeyondAscii(unittest.TestCase):
    """The program, its control file and its output in folders named with
    letters beyond ASCII: one of the Windows code page 1252, one that only
    the Cyrillic code page 1251 holds."""

    NAMES = [("Données", "Sortie é", "Réglages é.ctl"), ("Дом", "Вывод", "Настройка.ctl")]

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)

    def run_from(self, program, *args):
        return subprocess.run([WINE, program, *args], cwd=self.dir.path, stdin=subprocess.DEVNULL,
                              capture_output=True, env=dict(os.environ, IMAIL="examples\\imail"), timeout=120)

    def test_converts_reports_and_names_the_files_whole(self):
        expected = read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected"))
        for folder, output, control in self.NAMES:
            with self.subTest(folder=folder):
                program = os.path.join(self.dir.path, folder, "ARECON")
                os.makedirs(program)
                os.makedirs(self.dir / output)
                shutil.copy(os.path.join(BUILD, "arecon.exe"), program)
                text = read(os.path.join(SOURCE, "examples", "ARECON.CTL")).decode()
                text = re.sub(r"(?m)^msgareactl .*$", "msgareactl %s\\\\msgarea.ctl" % output, text)
                # Saved as UTF-8, as an editor of today saves it.
                with open(os.path.join(program, "ARECON.CTL"), "w", encoding="utf-8") as f:
                    f.write(text)
                exe = os.path.join(folder, "ARECON", "arecon.exe")

                # Found beside the program; the summary names both files.
                result = self.run_from(exe)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(result.stderr, b"")
                self.assertRegex(result.stdout.decode("utf-8"),
                                 r"^8 areas written to [A-Z]:\\.*\\%s\\msgarea\.ctl; control file [A-Z]:\\.*\\%s"
                                 r"\\ARECON\\ARECON\.CTL\n$" % (re.escape(output), re.escape(folder)))
                self.assertEqual(read(os.path.join(self.dir / output, "msgarea.ctl")), expected)
                self.assertEqual(sorted(os.listdir(self.dir / output)), ["msgarea.ctl"])

                # The dry run reads the output it would replace: nothing changes.
                result = self.run_from(exe, "-n")
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertIn("\\%s\\msgarea.ctl not replaced: would add 0, remove 0, change 0 areas; "
                              "control file " % output, result.stdout.decode("utf-8"))

                # A control file of that name, given with -c.
                shutil.copy(os.path.join(program, "ARECON.CTL"), self.dir / control)
                result = self.run_from(exe, "-c", control, "-n")
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertRegex(result.stdout.decode("utf-8"), r"change 0 areas\n$")

                # The messages name the folder as it is called.
                result = self.run_from(exe, "-c", folder)
                self.assertEqual(result.returncode, 3)
                self.assertRegex(result.stderr.decode("utf-8"),
                                 r"^arecon: Could not open ARECON.CTL: [A-Z]:\\.*\\%s: is a folder\n$"
                                 % re.escape(folder))


class ControlFileOfTheMachine(unittest.TestCase):
    """Without a control file beside the program, the machine's own in
    %ProgramData%\ARECON (this Wine's C:\ProgramData)."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        self.shared = os.path.join(os.environ["WINEPREFIX"], "drive_c", "ProgramData", "ARECON")
        os.makedirs(self.shared)
        self.addCleanup(shutil.rmtree, self.shared, True)
        os.remove(self.dir / "build/ARECON.CTL")

    def test_is_read_when_none_is_beside_the_program_and_named_in_the_summary(self):
        result = self.dir.run()
        self.assertEqual(result.returncode, 3)
        self.assertRegex(result.stderr.decode(), r"^arecon: Could not open ARECON.CTL: "
                                                 r"tried [A-Z]:\\.*\\build\\ARECON\.CTL, "
                                                 r"C:\\ProgramData\\ARECON\\arecon\.ctl: no such file or folder\n$")
        shutil.copy(os.path.join(SOURCE, "examples", "ARECON.CTL"), os.path.join(self.shared, "arecon.ctl"))
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout.decode(), r"; control file C:\\ProgramData\\ARECON\\arecon\.ctl\n$")
        self.assertEqual(read(self.dir / "build/msgarea.ctl"),
                         read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected")))
        # Named with -c, it is not named again.
        result = self.dir.run("-c", os.path.join(self.shared, "arecon.ctl").replace("/", "\\"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("control file", result.stdout.decode())

    def test_help_names_it_and_answers_the_slash_question_mark(self):
        for option in ("--help", "/?"):
            result = self.dir.run(option)
            self.assertEqual(result.returncode, 0, result.stderr)
            help_text = result.stdout.decode()
            self.assertIn("C:\\ProgramData\\ARECON\\arecon.ctl", help_text)
            self.assertIn("IMAIL", help_text)
            self.assertNotIn("/usr", help_text)
            self.assertNotIn("symbolic", help_text)


class OutputsThatAreRefused(unittest.TestCase):
    """An output that is an input of the run, held by another program,
    read-only or a device: refused in words, nothing written."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)

    def set_output(self, line):
        path = self.dir / "build/ARECON.CTL"
        text = re.sub(r"(?m)^msgareactl .*$", lambda _: "msgareactl " + line, read(path).decode())
        with open(path, "w") as f:
            f.write(text)

    def test_an_input_by_another_name_is_refused(self):
        area_file = read(self.dir / "examples/imail/IMAIL.AR")
        for line, name in (("examples\\imail\\imail.ar", "IMAIL.AR"), ("examples/IMAIL/./Imail.Cf", "IMAIL.CF"),
                           ("build\\..\\build\\arecon.ctl", "ARECON.CTL")):
            with self.subTest(line=line):
                self.set_output(line)
                result = self.dir.run()
                self.assertEqual(result.returncode, 3, result.stderr.decode() + result.stdout.decode())
                self.assertRegex(result.stderr.decode(), r"^arecon: Could not open outfile: "
                                                         r"[A-Z]:\\.*: the same file as %s\n$" % name)
        self.assertEqual(read(self.dir / "examples/imail/IMAIL.AR"), area_file)
        self.assertEqual(sorted(os.listdir(self.dir / "examples/imail")), ["IMAIL.AR", "IMAIL.CF"])

    def test_a_held_or_read_only_output_and_a_device_are_named_as_such(self):
        self.assertEqual(self.dir.run().returncode, 0)
        converted = read(self.dir / "build/msgarea.ctl")
        with held_for_writing(self, self.dir, "build\\msgarea.ctl"):
            # Unchanged, it needs only reading: kept.
            result = self.dir.run()
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertRegex(result.stdout.decode(), r"^8 areas, unchanged: ")
            # Changed, it cannot be replaced while held.
            with open(self.dir / "build/msgarea.ctl", "ab") as f:
                f.write(b"; a line the sysop added\n")
            result = self.dir.run()
            self.assertEqual(result.returncode, 3)
            self.assertRegex(result.stderr.decode(), r"^arecon: Could not write outfile: "
                                                     r"[A-Z]:\\.*\\build\\msgarea\.ctl: in use by another program\n$")
            self.assertEqual(read(self.dir / "build/msgarea.ctl"), converted + b"; a line the sysop added\n")
            self.assertEqual(sorted(os.listdir(self.dir / "build")), ["ARECON.CTL", "arecon.exe", "msgarea.ctl"])
        with open(self.dir / "build/msgarea.ctl", "wb") as f:
            f.write(converted)
        os.chmod(self.dir / "build/msgarea.ctl", 0o444)
        result = self.dir.run()
        self.assertEqual(result.returncode, 3)
        self.assertRegex(result.stderr.decode(), r"^arecon: Could not open outfile: .*: read-only\n$")
        os.chmod(self.dir / "build/msgarea.ctl", 0o644)
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), converted)
        for device in ("CON", "aux.ctl", "build\\COM1"):
            with self.subTest(device=device):
                self.set_output(device)
                result = self.dir.run()
                self.assertEqual(result.returncode, 3)
                self.assertIn("not a regular file", result.stderr.decode())
        self.set_output("NUL")
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir / "build")), ["ARECON.CTL", "arecon.exe", "msgarea.ctl"])


class JudgedAgainAtTheRename(unittest.TestCase):
    """The run held at its first write to the temporary (a library loaded
    into it) while its output's folder, reached through a link, is turned
    to the tosser's folder or another one, or the tosser's area file is
    renamed into the output's place: the rename would then replace it."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        os.makedirs(self.dir / "real_out")
        os.makedirs(self.dir / "elsewhere")
        os.makedirs(self.dir / "hold")
        with open(self.dir / "elsewhere/IMAIL.AR", "wb") as f:
            f.write(b"another folder's file\n")
        os.symlink("real_out", self.dir / "out")

    def run_held(self, output, while_held):
        for name in ("IMAIL.AR", "msgarea.ctl"):
            with open(os.path.join(self.dir / "real_out", name), "wb") as f:
                f.write(b"previous output\n")
        path = self.dir / "build/ARECON.CTL"
        text = re.sub(r"(?m)^msgareactl .*$", lambda _: "msgareactl out\\" + output, read(path).decode())
        with open(path, "w") as f:
            f.write(text)
        hold = self.dir / "hold"
        env = dict(os.environ, IMAIL="examples/imail", ARECON_HOLD_DIR=hold,
                   ARECON_HOLD_FOLDER=os.path.realpath(self.dir / "real_out"),
                   LD_PRELOAD=os.path.join(BUILD, "hold_at_temporary.so"))
        run = subprocess.Popen([WINE, "build/arecon.exe"], cwd=self.dir.path, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        try:
            deadline = time.monotonic() + 90
            while not os.path.exists(os.path.join(hold, "reached")) and run.poll() is None \
                    and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertTrue(os.path.exists(os.path.join(hold, "reached")), "the run never wrote its temporary")
            while_held()
        finally:
            open(os.path.join(hold, "release"), "w").close()
            out, err = run.communicate(timeout=120)
            for name in ("reached", "release"):
                os.remove(os.path.join(hold, name))
        return run.returncode, out.decode(), err.decode()

    def retarget(self, folder):
        os.remove(self.dir / "out")
        os.symlink(folder, self.dir / "out")

    def test_an_input_or_another_folder_at_the_name_is_not_replaced(self):
        area_file = read(self.dir / "examples/imail/IMAIL.AR")
        cases = [
            # The link turned to the tosser's folder: out\IMAIL.AR is the tosser's own.
            ("IMAIL.AR", lambda: self.retarget(os.path.join("examples", "imail")),
             "the same file as IMAIL.AR", "examples/imail/IMAIL.AR"),
            # The tosser's file renamed to the output's name in the same folder.
            ("msgarea.ctl", lambda: os.rename(self.dir / "examples/imail/IMAIL.AR", self.dir / "real_out/msgarea.ctl"),
             "the same file as IMAIL.AR", "real_out/msgarea.ctl"),
            # The link turned to a folder where the run did not begin.
            ("IMAIL.AR", lambda: self.retarget("elsewhere"),
             "the output's folder was replaced while the run went on", None),
        ]
        for output, swap, reason, input_now in cases:
            with self.subTest(output=output, reason=reason):
                code, out, err = self.run_held(output, swap)
                self.assertEqual(code, 3, out + err)
                self.assertEqual(out, "")
                self.assertRegex(err, r"^arecon: Could not write outfile: [A-Z]:\\.*\\out\\%s: %s\n$"
                                      % (re.escape(output), re.escape(reason)))
                if input_now:
                    self.assertEqual(read(self.dir / input_now), area_file)
                self.assertEqual(read(self.dir / "elsewhere/IMAIL.AR"), b"another folder's file\n")
                # Nothing of the run is left; the file it began to replace is kept.
                self.assertEqual(read(self.dir / "real_out/IMAIL.AR"), b"previous output\n")
                self.assertEqual(sorted(os.listdir(self.dir / "elsewhere")), ["IMAIL.AR"])
                if input_now == "real_out/msgarea.ctl":
                    # Where the area file took the old output's name.
                    self.assertEqual(sorted(os.listdir(self.dir / "real_out")), ["IMAIL.AR", "msgarea.ctl"])
                    os.rename(self.dir / "real_out/msgarea.ctl", self.dir / "examples/imail/IMAIL.AR")
                else:
                    self.assertEqual(read(self.dir / "real_out/msgarea.ctl"), b"previous output\n")
                    self.assertEqual(sorted(os.listdir(self.dir / "real_out")), ["IMAIL.AR", "msgarea.ctl"])
                self.assertEqual(sorted(os.listdir(self.dir / "examples/imail")), ["IMAIL.AR", "IMAIL.CF"])
                self.retarget("real_out")


class PathsKeepTheirForm(unittest.TestCase):
    """IMAIL and the output given as \\\\?\\ paths and as \\\\server\\share\\
    paths (Wine's share of this test): the conversion, the dry run and the
    messages keep the form."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        os.makedirs(self.dir / "out")
        # \\\\arecon-test\\share\\ is this test's folder.
        unc = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "unc", "arecon-test")
        os.makedirs(unc, exist_ok=True)
        os.symlink(self.dir.path, os.path.join(unc, "share"))
        self.addCleanup(os.remove, os.path.join(unc, "share"))

    def set_output(self, line):
        path = self.dir / "build/ARECON.CTL"
        text = re.sub(r"(?m)^msgareactl .*$", lambda _: "msgareactl " + line, read(path).decode())
        with open(path, "w") as f:
            f.write(text)

    def test_the_prefixes_are_kept_through_every_step(self):
        expected = read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected"))
        here = windows_path(self.dir.path)
        control = windows_path(self.dir / "build/ARECON.CTL")
        for root in ("\\\\?\\" + here, "\\\\arecon-test\\share", "\\\\?\\UNC\\arecon-test\\share"):
            with self.subTest(root=root):
                # Each form writes the output anew, whatever the one before
                # left.
                if os.path.exists(self.dir / "out/msgarea.ctl"):
                    os.remove(self.dir / "out/msgarea.ctl")
                output = root + "\\out\\msgarea.ctl"
                self.set_output(output)
                env = {"IMAIL": root + "\\examples\\imail"}
                result = self.dir.run(env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), "8 areas written to %s; control file %s\n" % (output, control))
                self.assertEqual(read(self.dir / "out/msgarea.ctl"), expected)
                self.assertEqual(os.listdir(self.dir / "out"), ["msgarea.ctl"])
                result = self.dir.run("-n", env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout.decode(), r"^dry run, %s not replaced: would add 0, remove 0, change 0"
                                 % re.escape(output))
                result = self.dir.run(env={"IMAIL": root + "\\nothing"})
                self.assertEqual(result.returncode, 3)
                self.assertEqual(result.stderr.decode(), "arecon: Error: could not open IMAIL.CF: %s\\nothing"
                                 ": no such folder\n" % root)
                os.remove(self.dir / "out/msgarea.ctl")


class OutputsInUse(unittest.TestCase):
    """The output held by another program as it chooses: "in use by another
    program" in the real run and the dry run alike; an unchanged output is
    only read."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        self.assertEqual(self.dir.run().returncode, 0)
        self.converted = read(self.dir / "build/msgarea.ctl")

    def test_unchanged_while_a_viewer_holds_it_and_in_use_when_changed(self):
        # A viewer that lets only readers in, one that lets everyone in (the
        # rename too, as a second run comparing does), and an editor.
        for access, share in (("r", "r"), ("r", "rwd"), ("rw", "rw")):
            with self.subTest(access=access, share=share):
                before = os.stat(self.dir / "build/msgarea.ctl")
                with held_open(self, self.dir, "build\\msgarea.ctl", access, share):
                    result = self.dir.run()
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertRegex(result.stdout.decode(), r"^8 areas, unchanged: [A-Z]:\\.*\\build\\msgarea\.ctl;")
                    self.assertEqual(os.stat(self.dir / "build/msgarea.ctl").st_mtime_ns, before.st_mtime_ns)
                    with open(self.dir / "build/msgarea.ctl", "ab") as f:
                        f.write(b"; changed\n")
                    for args in ((), ("-n",)):
                        result = self.dir.run(*args)
                        if args:
                            self.assertEqual(result.returncode, 0, result.stderr)
                            self.assertIn("not replaced", result.stdout.decode())
                        else:
                            self.assertEqual(result.returncode, 3)
                            self.assertRegex(result.stderr.decode(), r"^arecon: Could not write outfile: [A-Z]:\\.*"
                                                                     r"\\build\\msgarea\.ctl: in use by another program\n$")
                    self.assertEqual(read(self.dir / "build/msgarea.ctl"), self.converted + b"; changed\n")
                    self.assertEqual(sorted(os.listdir(self.dir / "build")), ["ARECON.CTL", "arecon.exe", "msgarea.ctl"])
                with open(self.dir / "build/msgarea.ctl", "wb") as f:
                    f.write(self.converted)

    def test_the_dry_run_says_in_use_for_an_output_it_cannot_read(self):
        with held_open(self, self.dir, "build\\msgarea.ctl", "rw", "-"):
            for args in (("-n",), ()):
                result = self.dir.run(*args)
                self.assertEqual(result.returncode, 3)
                self.assertRegex(result.stderr.decode(), r"^arecon: Could not (open|write) outfile: [A-Z]:\\.*"
                                                         r"\\build\\msgarea\.ctl: in use by another program\n$")
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), self.converted)


class SmallerThings(unittest.TestCase):
    """A control file saved as UTF-16, IMAIL in quotes, -?, CON as the
    control file, and a ':' in a name."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        self.expected = read(os.path.join(SOURCE, "examples", "MSGAREA.CTL.expected"))

    def test_a_control_file_saved_as_utf16_is_read_as_utf16(self):
        os.makedirs(self.dir / "Каталог")
        text = read(self.dir / "build/ARECON.CTL").decode()
        text = re.sub(r"(?m)^msgareactl .*$", lambda _: "msgareactl Каталог\\msgarea.ctl", text)
        for encoding in ("utf-16-le", "utf-16-be"):
            with self.subTest(encoding=encoding):
                with open(self.dir / "build/ARECON.CTL", "wb") as f:
                    f.write("\ufeff".encode(encoding) + text.replace("\n", "\r\n").encode(encoding))
                result = self.dir.run()
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                self.assertEqual(result.stderr, b"")
                self.assertEqual(read(self.dir / "Каталог/msgarea.ctl"), self.expected)
                os.remove(self.dir / "Каталог/msgarea.ctl")

    def test_imail_in_quotes_names_the_folder_without_them(self):
        os.makedirs(self.dir / "My Fido")
        shutil.move(self.dir / "examples/imail", self.dir / "My Fido/IMAIL")
        result = self.dir.run(env={"IMAIL": '"My Fido\\IMAIL"'})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(self.dir / "build/msgarea.ctl"), self.expected)

    def test_dash_question_mark_is_help(self):
        result = self.dir.run("-?")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Usage:", result.stdout)
        self.assertEqual(result.stdout, self.dir.run("--help").stdout)

    def test_con_as_the_control_file_is_no_file(self):
        # Standard input is no console here.
        result = self.dir.run("-c", "CON")
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stderr.decode(), "arecon: Could not open ARECON.CTL: %s: not a regular file\n"
                         % "\\\\.\\CON")

    def test_a_colon_in_the_name_is_refused_before_anything_is_written(self):
        path = self.dir / "build/ARECON.CTL"
        text = re.sub(r"(?m)^msgareactl .*$", lambda _: "msgareactl build\\msgarea.ctl:hidden", read(path).decode())
        with open(path, "w") as f:
            f.write(text)
        for args in ((), ("-n",)):
            result = self.dir.run(*args)
            self.assertEqual(result.returncode, 3)
            self.assertRegex(result.stderr.decode(), r"^arecon: Could not open outfile: [A-Z]:\\.*\\build\\msgarea\.ctl"
                                                     r":hidden: a name the file system cannot hold\n$")
            self.assertEqual(sorted(os.listdir(self.dir / "build")), ["ARECON.CTL", "arecon.exe"])


def glyphs(line):
    return list(line)


class PanelInAConsole(unittest.TestCase):
    """The panel in a console window of 80 x 25, read back from the pane."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        self.tmux = Tmux()
        self.addCleanup(self.tmux.kill)

    def run_in_pane(self, command):
        exit_file = self.dir / "exit-code"
        # Nothing prints after the program: the cursor stays where it left it.
        inner = "cd %s && %s; echo $? > %s; exec sleep 120" % (self.dir.path, command, exit_file)
        started = self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "panel", inner)
        self.assertEqual(started.returncode, 0, started.stderr)
        deadline = time.monotonic() + 90
        while not (os.path.exists(exit_file) and read(exit_file)) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(exit_file), "the program did not end")
        rows = self.tmux("capture-pane", "-p", "-t", "panel").stdout.split("\n")
        cursor = self.tmux("display", "-p", "-t", "panel", "#{cursor_x} #{cursor_y} #{cursor_flag}").stdout
        coloured = self.tmux("capture-pane", "-p", "-e", "-t", "panel").stdout.split("\n")
        return read(exit_file, "r"), rows, cursor, coloured

    def expect_frame(self, rows):
        self.assertGreaterEqual(len(rows), 21, "\n".join(rows))
        top, bottom = glyphs(rows[2]), glyphs(rows[18])
        self.assertEqual("".join(top[:5]), "    ╔", rows[2])
        self.assertEqual("".join(top[5:74]), "═" * 69, rows[2])
        self.assertEqual(top[74], "╗", rows[2])
        self.assertEqual("".join(bottom[:5]), "    ╚", rows[18])
        self.assertEqual(bottom[74], "╝", rows[18])
        for row in range(3, 18):
            self.assertEqual(glyphs(rows[row])[4], "║", rows[row])
            self.assertEqual(glyphs(rows[row])[74], "║", rows[row])
        self.assertEqual("".join(glyphs(rows[4])[15:15 + len(TITLE)]), TITLE)

    def test_a_successful_run_fills_the_panel_and_ends_with_the_summary_below_it(self):
        code, rows, cursor, coloured = self.run_in_pane(
            "env -u NO_COLOR IMAIL=examples/imail %s build/arecon.exe" % WINE)
        self.assertEqual(code, "0\n", "\n".join(rows))
        self.expect_frame(rows)
        self.assertEqual("".join(glyphs(rows[8])[8:68]), "Progress: " + "▓" * 50)
        fields = {row: "".join(glyphs(rows[row])[18:74]).rstrip() for row in (10, 11, 12, 14, 15)}
        self.assertEqual(fields, {10: "FSX_GEN", 11: "Squish", 12: "002", 14: "Done!", 15: ""})
        self.assertEqual("".join(glyphs(rows[10])[8:17]), "Areatag :")
        # The summary, longer than a row, goes on in the rows below.
        summary_rows = int(cursor.split()[1]) - 20
        self.assertGreaterEqual(summary_rows, 1, cursor)
        self.assertRegex("".join(rows[20:20 + summary_rows]),
                         r"^8 areas written to [A-Z]:\\.*\\build\\msgarea\.ctl; control file [A-Z]:\\.*"
                         r"\\build\\ARECON\.CTL$")
        self.assertEqual(cursor.split()[0::2], ["0", "1"], cursor)
        # The title's colour arrives: light cyan, attribute 0x0B.
        self.assertRegex(coloured[4], r"\x1b\[(96|1;36|36;1)m\[ARECON")

    def test_names_beyond_ascii_show_in_the_console_as_they_are(self):
        os.makedirs(self.dir / "Sortie é Дом")
        path = self.dir / "build/ARECON.CTL"
        text = re.sub(r"(?m)^msgareactl .*$", lambda _: "msgareactl Sortie é Дом\\msgarea.ctl", read(path).decode())
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        code, rows, cursor, _ = self.run_in_pane("IMAIL=examples/imail %s build/arecon.exe" % WINE)
        self.assertEqual(code, "0\n", "\n".join(rows))
        summary = "".join(rows[20:int(cursor.split()[1])])
        self.assertRegex(summary, r"^8 areas written to [A-Z]:\\.*\\Sortie é Дом\\msgarea\.ctl; control file ")

    def test_a_fatal_message_stands_in_the_panel_and_is_told_below_it(self):
        os.remove(self.dir / "build/ARECON.CTL")
        code, rows, cursor, _ = self.run_in_pane("%s build/arecon.exe" % WINE)
        self.assertEqual(code, "3\n", "\n".join(rows))
        self.expect_frame(rows)
        message = "Could not open ARECON.CTL: no such file or folder"
        self.assertEqual("".join(glyphs(rows[15])[8:18 + len(message)]), "Message : " + message)
        self.assertEqual("".join(glyphs(rows[14])[18:35]), "Reading config...")
        below = "".join(rows[20:24])
        self.assertTrue(below.startswith("arecon: Could not open ARECON.CTL: tried "), below)
        self.assertIn("\\build\\ARECON.CTL", below)
        line_rows = int(cursor.split()[1]) - 20
        self.assertGreaterEqual(line_rows, 1, cursor)
        self.assertEqual(cursor.split()[0::2], ["0", "1"], cursor)


class BigTosser:
    """A tosser directory whose conversion writes long enough for other
    things to happen meanwhile."""

    AREAS = 100000
    RECORD_SIZE = 2228

    @classmethod
    def setUpClass(cls):
        # The example's first record under 100,000 tags of its own, and a
        # template of many lines: long enough that the writing pass is
        # still going when the interrupt comes.
        cls.tosser = tempfile.mkdtemp(prefix="arecon-wine-big-")
        shutil.copy(os.path.join(SOURCE, "examples", "imail", "IMAIL.CF"), cls.tosser)
        record = bytearray(read(os.path.join(SOURCE, "examples", "imail", "IMAIL.AR"))[:cls.RECORD_SIZE])
        with open(os.path.join(cls.tosser, "IMAIL.AR"), "wb") as f:
            for i in range(cls.AREAS):
                record[0:10] = b"AREA%06d" % (cls.AREAS - 1 - i)
                f.write(record)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tosser, ignore_errors=True)


class CtrlCInTheWritingPass(BigTosser, unittest.TestCase):
    """Ctrl-C typed while the output is written: the console and the
    previous output are given back, the temporary removed."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        self.tmux = Tmux()
        self.addCleanup(self.tmux.kill)
        os.makedirs(self.dir / "out")
        with open(self.dir / "out/msgarea.ctl", "w") as f:
            f.write("previous output\n")
        lines = ["msgareactl out\\msgarea.ctl", "sortby tag", "[matcharea default]", "MsgArea @MAXTAG"]
        lines += ["  Desc @AREATAG, line %d of a template that makes the output large" % i for i in range(60)]
        lines += ["End MsgArea", "[endmatch]"]
        with open(self.dir / "build/ARECON.CTL", "w") as f:
            f.write("\n".join(lines) + "\n")

    def test_gives_the_console_back_and_leaves_the_previous_output(self):
        out = self.dir / "out"
        shell = "cd %s && IMAIL=%s %s build/arecon.exe; echo \"exit status $?\"; exec sleep 120" % (
            self.dir.path, self.tosser, WINE)
        started = self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "run", shell)
        self.assertEqual(started.returncode, 0, started.stderr)
        deadline = time.monotonic() + 90
        while not any(name.endswith(".tmp") for name in os.listdir(out)) and time.monotonic() < deadline:
            time.sleep(0.005)
        self.assertTrue(any(name.endswith(".tmp") for name in os.listdir(out)), "the writing pass never began")
        self.assertEqual(self.tmux("send-keys", "-t", "run", "C-c").returncode, 0)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            rows = self.tmux("capture-pane", "-p", "-t", "run").stdout.split("\n")
            if any(row.startswith("exit status") for row in rows):
                break
            time.sleep(0.05)
        screen = "\n".join(rows)
        # Ended as the system ends a program at Ctrl-C (0xC000013A; the
        # shell sees its low byte).
        self.assertIn("exit status 58", screen)
        # The shell's line below the panel has scrolled the pane by one row.
        action = rows.index(next(row for row in rows if "Action  :" in row))
        self.assertEqual(rows[action][8:34], "Action  : Writing CTL file", screen)
        self.assertEqual(rows[action + 1][8:63], "Message : Interrupted; the previous output file is kept", screen)
        cursor = self.tmux("display", "-p", "-t", "run", "#{cursor_flag}").stdout
        self.assertEqual(cursor, "1\n", "cursor left hidden")
        self.assertEqual(os.listdir(out), ["msgarea.ctl"])
        self.assertEqual(read(self.dir / "out/msgarea.ctl"), b"previous output\n")


class TemporariesOfOtherRuns(BigTosser, unittest.TestCase):
    """A run leaves alone the temporary of a run still writing the same
    output, and removes that of a run that was killed."""

    def setUp(self):
        self.dir = ProgramDirectory()
        self.addCleanup(self.dir.remove)
        os.makedirs(self.dir / "out")
        lines = ["msgareactl out\\msgarea.ctl", "[matcharea default]", "MsgArea @MAXTAG"]
        lines += ["  Desc @AREATAG, line %d of a template that makes the output large" % i for i in range(60)]
        lines += ["End MsgArea", "[endmatch]"]
        with open(self.dir / "build/ARECON.CTL", "w") as f:
            f.write("\n".join(lines) + "\n")

    def temporaries(self):
        return [name for name in os.listdir(self.dir / "out") if name.endswith(".tmp")]

    def test_a_live_runs_temporary_is_kept_and_a_killed_runs_removed(self):
        writer = subprocess.Popen([WINE, "build/arecon.exe"], cwd=self.dir.path, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=dict(os.environ, IMAIL=self.tosser))
        try:
            deadline = time.monotonic() + 90
            while not self.temporaries() and time.monotonic() < deadline:
                time.sleep(0.01)
            live = self.temporaries()
            self.assertEqual(len(live), 1, "the writing pass never began")
            # Another run beside it, on the small example.
            result = self.dir.run()
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIsNone(writer.poll(), "the long run ended too soon to tell")
            self.assertEqual(self.temporaries(), live)
            # Killed as taskkill /F kills: nothing of its own is undone.
            writer.kill()
            writer.wait(timeout=60)
        finally:
            if writer.poll() is None:
                writer.kill()
                writer.wait(timeout=60)
        self.assertEqual(self.temporaries(), live)
        result = self.dir.run()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.dir / "out"), ["msgarea.ctl"])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
