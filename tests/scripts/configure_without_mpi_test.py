#!/usr/bin/env python3
"""Configuring the tree where CMake cannot find MPI: it stops and says what to install, unless a
build without MPI is asked for by name. Usage: configure_without_mpi_test.py CMAKE SOURCE_DIR"""

import subprocess
import sys
import tempfile
import unittest

CMAKE = SOURCE_DIR = ""

# Two ways of making the search fail: no search at all, and a compiler wrapper that is not there.
HIDDEN_MPI = {
    "search disabled": ["-DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON"],
    "no compiler wrapper": ["-DMPI_C_COMPILER=/nonexistent/mpicc"],
}


def configure(build_dir, *arguments):
    """The configure step alone, in a fresh build folder; its status and its output, with CMake's
    line wrapping undone."""
    done = subprocess.run(
        [CMAKE, "-S", SOURCE_DIR, "-B", build_dir, "-G", "Ninja", *arguments],
        capture_output=True,
        text=True,
    )
    return done.returncode, " ".join((done.stdout + done.stderr).split())


def built_programs(build_dir):
    with open(f"{build_dir}/build.ninja", encoding="utf-8") as ninja:
        return {
            line.split(":")[0].split("/")[-1]
            for line in ninja
            if line.startswith("build estimation/driver/qorkald")
        }


class ConfigureWithoutMpiTest(unittest.TestCase):
    def test_stops_with_the_packages_to_install(self):
        for way, arguments in HIDDEN_MPI.items():
            with self.subTest(way), tempfile.TemporaryDirectory() as build_dir:
                status, output = configure(build_dir, *arguments)
                self.assertNotEqual(status, 0, output)
                for text in (
                    "MPI was not found, so qorkald_mpi cannot be built.",
                    "Install the packages libmpich-dev and mpich",
                    "bash scripts/install_deps.sh",
                    "sudo apt-get install libmpich-dev mpich",
                    "-DSUITE_WITHOUT_MPI=ON",
                ):
                    self.assertIn(text, output)

    def test_named_option_configures_without_the_mpi_program(self):
        with tempfile.TemporaryDirectory() as build_dir:
            status, output = configure(
                build_dir, *HIDDEN_MPI["search disabled"], "-DSUITE_WITHOUT_MPI=ON"
            )
            self.assertEqual(status, 0, output)
            self.assertNotIn("MPI was not found", output)
            self.assertEqual(built_programs(build_dir), {"qorkald"})


if __name__ == "__main__":
    CMAKE, SOURCE_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
