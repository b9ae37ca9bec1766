#!/usr/bin/env python3
"""Two network namespaces joined by a veth pair, for tests that send raw frames.

Nothing here touches the host's own interfaces: both veth ends are created
directly inside the namespaces (``ip -n A link add ... peer ... netns B``) and
disappear with them.  Namespaces are named ``<prefix>-<pid>-a`` and
``<prefix>-<pid>-b`` (the prefix defaults to ``qlr``), so leftovers of a killed
run can be found and removed with ``nsharness.py cleanup``.

Module use::

    from nsharness import VethPair
    with VethPair(mac_a="02:00:00:00:aa:01", ip_a="10.9.0.1/24") as pair:
        pair.run("a", ["ip", "link"])            # command inside namespace a
        proc = pair.popen("b", ["python3", "devsim.py", "--iface", pair.if_b])
        sock = pair.raw_socket("a")               # AF_PACKET socket in namespace a
    # namespaces (and processes started with popen) are gone here

CLI::

    nsharness.py run [pair options] [--b CMD --b-ready FILE] -- CMD [ARGS...]
    nsharness.py up [pair options]     # prints JSON, leaves the namespaces in place
    nsharness.py down NS [NS...]
    nsharness.py cleanup [--prefix P]   # removes namespaces of dead runs
"""

import argparse
import atexit
import ctypes
import json
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import time

CLONE_NEWNET = 0x40000000
ETH_P_ALL = 0x0003
NETNS_DIR = "/var/run/netns"


def _ip(*args, check=True):
    """Run an ``ip`` command, raising with its error text on failure."""
    res = subprocess.run(["ip", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and res.returncode != 0:
        raise RuntimeError("ip %s failed: %s" % (" ".join(args), res.stderr.strip()))
    return res


def _setns(fd):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.setns(fd, CLONE_NEWNET) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "setns: " + os.strerror(err))


def socket_in_namespace(ns_name, family, type_, proto=0):
    """Create a socket inside namespace ``ns_name`` and return it.

    The calling thread enters the namespace only for the ``socket()`` call and
    returns to its own namespace right after; a socket stays in the namespace
    where it was created.
    """
    own = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
    target = os.open(os.path.join(NETNS_DIR, ns_name), os.O_RDONLY)
    try:
        _setns(target)
        try:
            return socket.socket(family, type_, proto)
        finally:
            _setns(own)
    finally:
        os.close(own)
        os.close(target)


class VethPair:
    """Namespaces ``ns_a``/``ns_b`` with veth ends ``if_a``/``if_b``, both up."""

    _live = []  # instances not yet cleaned up, for signal/atexit cleanup

    def __init__(self, prefix="qlr", mac_a=None, mac_b=None, ip_a=None, ip_b=None,
                 if_a="qveth-a", if_b="qveth-b", keep_ipv6=False, tag=None):
        if not re.fullmatch(r"[A-Za-z0-9_.-]{1,20}", prefix):
            raise ValueError("bad namespace prefix")
        ident = str(os.getpid()) if tag is None else "%d-%s" % (os.getpid(), tag)
        self.ns_a = "%s-%s-a" % (prefix, ident)
        self.ns_b = "%s-%s-b" % (prefix, ident)
        self.if_a, self.if_b = if_a, if_b
        self.mac_a, self.mac_b = mac_a, mac_b
        self.ip_a, self.ip_b = ip_a, ip_b
        self.keep_ipv6 = keep_ipv6
        self._procs = []
        self._created = []
        self._up = False

    # -- life cycle ---------------------------------------------------------
    def up(self):
        try:
            for ns in (self.ns_a, self.ns_b):
                _ip("netns", "add", ns)
                self._created.append(ns)
            VethPair._live.append(self)
            _ip("-n", self.ns_a, "link", "add", self.if_a, "type", "veth",
                "peer", "name", self.if_b, "netns", self.ns_b)
            for ns, ifname, mac, addr in ((self.ns_a, self.if_a, self.mac_a, self.ip_a),
                                          (self.ns_b, self.if_b, self.mac_b, self.ip_b)):
                if not self.keep_ipv6:
                    # keeps router solicitations and the like off the link
                    subprocess.run(["ip", "netns", "exec", ns, "sysctl", "-qw",
                                    "net.ipv6.conf.all.disable_ipv6=1",
                                    "net.ipv6.conf.default.disable_ipv6=1"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if mac:
                    _ip("-n", ns, "link", "set", ifname, "address", mac)
                if addr:
                    _ip("-n", ns, "addr", "add", addr, "dev", ifname)
                _ip("-n", ns, "link", "set", "lo", "up")
                _ip("-n", ns, "link", "set", ifname, "up")
            self._up = True
            # the link needs a moment before frames pass
            self._wait_carrier()
        except BaseException:
            self.down()
            raise
        return self

    def _wait_carrier(self, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            ok = True
            for ns, ifname in ((self.ns_a, self.if_a), (self.ns_b, self.if_b)):
                out = _ip("-n", ns, "-o", "link", "show", ifname).stdout
                if "LOWER_UP" not in out:
                    ok = False
            if ok:
                return
            time.sleep(0.02)

    def down(self):
        """Stop processes started with popen and delete both namespaces."""
        for proc in self._procs:
            if proc.poll() is None:
                try:
                    proc.terminate()
                    proc.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
                except OSError:
                    pass
        self._procs = []
        for ns in reversed(self._created):
            _kill_namespace_processes(ns)
            _ip("netns", "del", ns, check=False)
        self._created = []
        self._up = False
        if self in VethPair._live:
            VethPair._live.remove(self)

    def __enter__(self):
        _install_cleanup_handlers()
        return self.up()

    def __exit__(self, *exc):
        self.down()
        return False

    # -- use ----------------------------------------------------------------
    def ns(self, side):
        return {"a": self.ns_a, "b": self.ns_b}[side]

    def iface(self, side):
        return {"a": self.if_a, "b": self.if_b}[side]

    def env(self):
        env = dict(os.environ)
        env.update(QLR_NS_A=self.ns_a, QLR_NS_B=self.ns_b, QLR_IF_A=self.if_a, QLR_IF_B=self.if_b)
        return env

    def argv(self, side, argv):
        return ["ip", "netns", "exec", self.ns(side), *argv]

    def run(self, side, argv, **kw):
        kw.setdefault("env", self.env())
        return subprocess.run(self.argv(side, argv), **kw)

    def popen(self, side, argv, **kw):
        """Start a process in a namespace; it is stopped by ``down()``."""
        kw.setdefault("env", self.env())
        proc = subprocess.Popen(self.argv(side, argv), **kw)
        self._procs.append(proc)
        return proc

    def raw_socket(self, side, proto=ETH_P_ALL, bind=True):
        """AF_PACKET raw socket in the namespace, bound to that side's veth end."""
        sock = socket_in_namespace(self.ns(side), socket.AF_PACKET, socket.SOCK_RAW, socket.htons(proto))
        if bind:
            sock.bind((self.iface(side), proto))
        return sock

    def mac(self, side):
        out = _ip("-n", self.ns(side), "-o", "link", "show", self.iface(side)).stdout
        return re.search(r"link/ether ([0-9a-f:]{17})", out).group(1)


def _kill_namespace_processes(ns):
    res = _ip("netns", "pids", ns, check=False)
    for pid in res.stdout.split():
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (OSError, ValueError):
            pass


def _cleanup_all():
    for pair in list(VethPair._live):
        pair.down()


_handlers_installed = False


def _install_cleanup_handlers():
    """SIGTERM/SIGINT/SIGHUP remove live namespaces before the process ends."""
    global _handlers_installed
    if _handlers_installed:
        return
    _handlers_installed = True
    atexit.register(_cleanup_all)

    def handler(signum, _frame):
        _cleanup_all()
        signal.signal(signum, signal.SIG_DFL)
        os.kill(os.getpid(), signum)

    try:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            if signal.getsignal(sig) in (signal.SIG_DFL, signal.default_int_handler):
                signal.signal(sig, handler)
    except ValueError:
        pass  # not the main thread: atexit and the context manager still clean up


def cleanup_stale(prefix="qlr"):
    """Delete namespaces ``<prefix>-<pid>-...`` whose pid no longer runs."""
    removed = []
    res = _ip("netns", "list", check=False)
    for line in res.stdout.splitlines():
        name = line.split()[0] if line.split() else ""
        m = re.fullmatch(re.escape(prefix) + r"-(\d+)-.+", name)
        if not m:
            continue
        if os.path.exists("/proc/%s" % m.group(1)):
            continue
        _kill_namespace_processes(name)
        _ip("netns", "del", name, check=False)
        removed.append(name)
    return removed


def wait_for_file(path, timeout=15.0, proc=None):
    """Wait until ``path`` exists; False on timeout or when ``proc`` ended."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        if proc is not None and proc.poll() is not None:
            return False
        time.sleep(0.02)
    return False



def run_tests_as_root(programs):
    """unittest.main() for tests that build namespaces: skipped (exit 77) without root, and
    refused when a program they drive, named by its environment variable, is not built."""
    import unittest
    if os.geteuid() != 0:
        print("skipped: the network namespace tests need root")
        sys.exit(77)
    for variable, path in programs.items():
        if not os.access(path, os.X_OK):
            print("%s must name the built program, not %r" % (variable, path))
            sys.exit(1)
    unittest.main(module="__main__")


def _pair_args(parser):
    parser.add_argument("--prefix", default="qlr")
    parser.add_argument("--mac-a")
    parser.add_argument("--mac-b")
    parser.add_argument("--ip-a", help="IPv4 address with prefix length, e.g. 10.9.0.1/24")
    parser.add_argument("--ip-b")
    parser.add_argument("--if-a", default="qveth-a")
    parser.add_argument("--if-b", default="qveth-b")


def _make_pair(args):
    return VethPair(prefix=args.prefix, mac_a=args.mac_a, mac_b=args.mac_b, ip_a=args.ip_a,
                    ip_b=args.ip_b, if_a=args.if_a, if_b=args.if_b)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="cmd", required=True)
    p_run = sub.add_parser("run", help="create the pair, run CMD in namespace a, remove the pair")
    _pair_args(p_run)
    p_run.add_argument("--b", dest="cmd_b", help="shell command started first in namespace b "
                       "(QLR_NS_A, QLR_NS_B, QLR_IF_A, QLR_IF_B are set)")
    p_run.add_argument("--b-ready", help="file whose appearance means the --b command is ready")
    p_run.add_argument("--b-timeout", type=float, default=15.0)
    p_run.add_argument("command", nargs=argparse.REMAINDER)
    p_up = sub.add_parser("up", help="create a pair and leave it (prints JSON)")
    _pair_args(p_up)
    p_down = sub.add_parser("down", help="delete namespaces by name")
    p_down.add_argument("names", nargs="+")
    p_clean = sub.add_parser("cleanup", help="delete namespaces of runs that no longer exist")
    p_clean.add_argument("--prefix", default="qlr")
    args = parser.parse_args(argv)

    if args.cmd == "cleanup":
        for name in cleanup_stale(args.prefix):
            print("removed", name)
        return 0
    if args.cmd == "down":
        for name in args.names:
            _kill_namespace_processes(name)
            _ip("netns", "del", name, check=False)
        return 0
    if args.cmd == "up":
        pair = _make_pair(args).up()
        VethPair._live.remove(pair)  # leave it in place
        print(json.dumps({"ns_a": pair.ns_a, "ns_b": pair.ns_b, "if_a": pair.if_a, "if_b": pair.if_b}))
        return 0

    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("run needs a command after --")
    with _make_pair(args) as pair:
        if args.cmd_b:
            proc_b = pair.popen("b", ["sh", "-c", args.cmd_b])
            if args.b_ready and not wait_for_file(args.b_ready, args.b_timeout, proc_b):
                print("nsharness: command in namespace b did not become ready", file=sys.stderr)
                return 125
        res = pair.run("a", command)
        return res.returncode


if __name__ == "__main__":
    sys.exit(main())
