#!/usr/bin/env python3
"""The option-read check on a small tree: what it reports, what it passes, its allow-list."""

import importlib.util
import os
import subprocess
import sys
import unittest

# The check is loaded from the source tree, which keeps no compiled copies.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "scripts", "checks", "option_reads.py")
FIXTURE = os.path.join(HERE, "option_reads_fixture")

spec = importlib.util.spec_from_file_location("option_reads", SCRIPT)
option_reads = importlib.util.module_from_spec(spec)
spec.loader.exec_module(option_reads)


def members(lines):
    return {line.split(" member ")[1].split()[0] for line in lines}


class OptionReadsTest(unittest.TestCase):
    def test_reports_every_unread_member_and_only_those(self):
        unread, stale = option_reads.check(FIXTURE, {})
        self.assertEqual(
            members(unread),
            {
                # set by a card, never read
                "tavrinoption_values::dead_switch",
                # set by the option copy; a step only assigns it, in a comment and a string
                "main_var_struct::stale_copy",
                # reaches a kernel record field that the kernel never reads; an unrelated
                # record's member of the same name does not count
                "tavrinoption_values::lateral",
                "main_var_struct::lateral",
                "flow_options::lateral",
            },
        )
        self.assertEqual(stale, [])
        by_member = {line.split(" member ")[1].split()[0]: line for line in unread}
        self.assertIn(
            '(card "dead_switch") is never read', by_member["tavrinoption_values::dead_switch"]
        )
        self.assertIn(
            "copied only into flow_options::lateral (model/loop/flow_records.cpp:7)",
            by_member["main_var_struct::lateral"],
        )
        self.assertTrue(
            by_member["main_var_struct::stale_copy"].startswith("model/project/model_state.h:5:")
        )

    def test_allow_list_silences_a_member_and_names_a_stale_entry(self):
        allowed = {
            "flow_options::lateral": "left unread on purpose",
            "main_var_struct::stale_copy": "left unread on purpose",
            "tavrinoption_values::dead_switch": "left unread on purpose",
            "tavrinoption_values::fast_mode": "read after all",
            "tavrinoption_values::no_such_member": "gone",
        }
        unread, stale = option_reads.check(FIXTURE, allowed)
        # The copies into the allowed kernel field need no entries of their own.
        self.assertEqual(unread, [])
        self.assertEqual(len(stale), 2)
        self.assertIn("tavrinoption_values::fast_mode is read", stale[0])
        self.assertIn("tavrinoption_values::no_such_member names no checked member", stale[1])

    def test_exit_status_tells_failure(self):
        run = subprocess.run([sys.executable, SCRIPT, FIXTURE], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn("5 unread member(s)", run.stdout)


if __name__ == "__main__":
    unittest.main()
