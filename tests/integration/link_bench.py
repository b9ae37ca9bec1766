"""Shared by the benchmarks that read simulated devices over UDP with quillora-dcp: the simulator
on the far end of a veth pair, and a read of every device with a bound on reads in flight."""

import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "netns"))

from nsharness import VethPair, wait_for_file  # noqa: E402

DEVSIM = os.path.join(ROOT, "tests", "devsim", "devsim.py")


@contextlib.contextmanager
def simulated_link(devices, ip_a, tag, answer_delay_ms):
    """A veth pair with the simulator answering `devices` (RPC on, each read after
    `answer_delay_ms`) on its far end; yields the pair."""
    with tempfile.TemporaryDirectory(prefix="qlr-%s-" % tag) as tmp, \
            VethPair(mac_a="02:00:00:00:aa:01", ip_a=ip_a, tag=tag) as pair:
        config, ready = os.path.join(tmp, "devices.json"), os.path.join(tmp, "ready")
        with open(config, "w") as fh:
            json.dump(devices, fh)
        sim = pair.popen("b", ["python3", DEVSIM, "--iface", pair.if_b, "--config", config, "--rpc",
                               "--behaviour", json.dumps({"rpc_delay_ms": answer_delay_ms}),
                               "--ready-file", ready, "--lifetime", "600"],
                         stdout=subprocess.DEVNULL)
        if not wait_for_file(ready, 30, sim):
            sys.exit("the simulator did not start")
        try:
            yield pair
        finally:
            sim.terminate()
            sim.wait(10)


def read_all(pair, dcp, command, devices, limit, right):
    """Wall seconds to run `command` on every device with `limit` calls in flight; exits on an
    answer for which `right(device, answer)` does not hold."""
    def read(dev):
        res = pair.run("a", [dcp, command, json.dumps({"interface": pair.if_a, "ip": dev["ip"]})],
                       capture_output=True, text=True, timeout=60)
        answer = json.loads(res.stdout) if res.returncode == 0 else res.stderr
        if not isinstance(answer, dict) or not right(dev, answer):
            sys.exit("%s: %r" % (dev["ip"], answer))

    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=limit) as pool:
        list(pool.map(read, devices))
    return time.monotonic() - start
