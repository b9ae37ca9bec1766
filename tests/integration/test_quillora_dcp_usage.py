#!/usr/bin/env python3
"""quillora-dcp as a process: words, streams and exit statuses of calls that never reach the
network (usage errors, --help, rejected calls). The built tool is $QLR_DCP."""

import os
import subprocess
import sys
import unittest

QLR_DCP = os.environ.get("QLR_DCP", "")
USAGE = "usage: quillora-dcp <command> ['<json arguments>']"


def dcp(*words):
    res = subprocess.run([QLR_DCP, *words], capture_output=True, timeout=30)
    return res.returncode, res.stdout.decode("utf-8", "replace"), res.stderr.decode("utf-8", "replace")


class Usage(unittest.TestCase):
    def test_usage_errors_exit_2_with_the_usage_on_standard_error(self):
        for words in ([], ["get_interfaces", "{}", "{}"], ["scan_devices", "{"],
                      ["scan_devices", "[]"], ["scan_devices", '"eth0"'], ["scan_devices", ""],
                      ["scan_devices", "interface=eth0"]):
            code, out, err = dcp(*words)
            self.assertEqual((code, out), (2, ""), words)
            self.assertIn(USAGE, err)

    def test_help_lists_the_five_commands_on_standard_output(self):
        for flag in ("--help", "-h"):
            code, out, err = dcp(flag)
            self.assertEqual((code, err), (0, ""))
            for command in ("get_interfaces", "scan_devices", "set_ip", "set_name_of_station",
                            "set_name_and_ip_configuration"):
                self.assertIn("\n  " + command + " ", out)

    def test_rejections_go_to_standard_error_as_json_with_status_1(self):
        self.assertEqual(dcp("Get_interfaces"), (1, "", '"Command Get_interfaces not found"\n'))
        self.assertEqual(dcp("window.close", "{}"), (1, "", '"Command window.close not found"\n'))
        self.assertEqual(dcp("set_name_of_station", '{"interface":"x","mac":"y","name":7}'),
                         (1, "", '"invalid args `name` for command `set_name_of_station`: '
                                 'invalid type: number, expected a string"\n'))


if __name__ == "__main__":
    if not os.access(QLR_DCP, os.X_OK):
        print("QLR_DCP must name the built quillora-dcp, not %r" % QLR_DCP)
        sys.exit(1)
    unittest.main()
