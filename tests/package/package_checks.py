#!/usr/bin/env python3
"""Checks of the installed desktop integration: each check runs the tool a
distribution runs on such a file, and fails on any complaint it prints.
Usage: package_checks.py SOURCE_DIR BUILD_DIR CHECK"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD = sys.argv[1], sys.argv[2]
PACKAGING = os.path.join(SOURCE, "packaging")
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")


def run(*argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, env=ENV, **kwargs)


class Checks(unittest.TestCase):
    def assert_clean(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr.strip(), "", result.stderr)

    def test_desktop_entry(self):
        result = run("desktop-file-validate", os.path.join(PACKAGING, "quarrow.desktop"))
        self.assert_clean(result)
        self.assertEqual(result.stdout.strip(), "", "desktop-file-validate complained")

    def test_metainfo(self):
        self.assert_clean(run("appstreamcli", "validate", "--no-net", "--pedantic",
                              os.path.join(PACKAGING, "app.quarrow.quarrow.metainfo.xml")))

    def test_man_pages(self):
        for page in ("man/quarrow.1", "man/zh_CN/quarrow.1"):
            with self.subTest(page=page):
                result = run("man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                             os.path.join(PACKAGING, page))
                self.assert_clean(result)

    def test_completions_parse(self):
        completions = os.path.join(PACKAGING, "completions")
        for argv in (("bash", "-n", "quarrow.bash"), ("zsh", "-n", "_quarrow"),
                     ("fish", "--no-execute", "quarrow.fish")):
            with self.subTest(shell=argv[0]):
                self.assert_clean(run(*argv, cwd=completions))

    def test_bash_completion_offers_options_and_paths(self):
        script = os.path.join(PACKAGING, "completions", "quarrow.bash")
        cases = [("quarrow --ti", "--timeout"), ("quarrow --kill", "--kill-pid"),
                 ("quarrow -p " + os.path.join(PACKAGING, "quarrow.desk"), os.path.join(PACKAGING, "quarrow.desktop")),
                 ("quarrow " + os.path.join(PACKAGING, "quarrow.pol"), os.path.join(PACKAGING, "quarrow.policy")),
                 ("quarrow --json " + os.path.join(PACKAGING, "quarrow.pol"), "")]
        for line, expected in cases:
            with self.subTest(line=line):
                result = run("bash", "-c", 'source "$1"; read -ra COMP_WORDS <<<"$2"; '
                             'COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quarrow; printf "%s\\n" "${COMPREPLY[@]}"',
                             "bash", script, line)
                self.assert_clean(result)
                self.assertEqual(result.stdout.strip(), expected)

    def test_file_manager_extension_compiles(self):
        source = os.path.join(PACKAGING, "file-managers", "quarrow_menu.py")
        with open(source, encoding="utf-8") as f:
            compile(f.read(), source, "exec")

    def test_install_lays_out_every_file(self):
        with tempfile.TemporaryDirectory() as prefix:
            self.assert_clean(run("cmake", "--install", BUILD, "--prefix", prefix))
            expected = ["bin/quarrow", "share/applications/quarrow.desktop",
                        "share/metainfo/app.quarrow.quarrow.metainfo.xml",
                        "share/icons/hicolor/scalable/apps/quarrow.svg",
                        "share/man/man1/quarrow.1.gz", "share/man/zh_CN/man1/quarrow.1.gz",
                        "share/doc/quarrow/copyright", "share/doc/quarrow/changelog.gz",
                        "share/bash-completion/completions/quarrow",
                        "share/zsh/vendor-completions/_quarrow",
                        "share/fish/vendor_completions.d/quarrow.fish",
                        "share/polkit-1/actions/quarrow.policy",
                        "share/kio/servicemenus/quarrow.desktop", "share/nemo/actions/quarrow.nemo_action",
                        "share/nautilus-python/extensions/quarrow_menu.py",
                        "share/caja-python/extensions/quarrow_menu.py"]
            expected += [f"share/icons/hicolor/{s}x{s}/apps/quarrow.png" for s in (16, 24, 32, 48, 64, 128, 256)]
            installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                               for d, _, files in os.walk(prefix) for f in files)
            self.assertEqual(installed, sorted(expected))

            # pkexec matches the action by the installed executable's path.
            with open(os.path.join(prefix, "share/polkit-1/actions/quarrow.policy"), encoding="utf-8") as f:
                self.assertIn(f'exec.path">{prefix}/bin/quarrow<', f.read())
            # man finds the page under the prefix, and both compressed pages
            # read back clean (the Chinese one cannot be looked up by
            # language where no Chinese locale is installed).
            where = run("man", "-w", "-M", os.path.join(prefix, "share/man"), "quarrow")
            self.assert_clean(where)
            self.assertEqual(where.stdout.strip(), os.path.join(prefix, "share/man/man1/quarrow.1.gz"))
            for page in ("man/man1/quarrow.1.gz", "man/zh_CN/man1/quarrow.1.gz"):
                with self.subTest(page=page):
                    shown = run("man", "--warnings", "-E", "UTF-8", "-l", os.path.join(prefix, "share", page))
                    self.assert_clean(shown)
                    self.assertIn("quarrow --kill-pid 4242 --yes", shown.stdout)
            self.assertEqual(run(os.path.join(prefix, "bin/quarrow"), "--help").returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
