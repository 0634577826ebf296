#!/usr/bin/python3
"""The peer the shell benchmark times the service against: a plain client that types what the
service types into the same fake devices (user name, password, the privileged step, the backup
command, a space at each pager it is told the words of) and stops at the prompt after the
listing. Telnet over a socket, refusing every option; SSH-2 through OpenSSH's `ssh -tt` over
pipes, with the password from an askpass program.

The devices (host:port) are served by --threads threads, each taking the next device, --rounds
times over. Prints "seconds <median wall time of a round>" when every listing came whole (as
many line breaks as the echo and --lines configuration lines), else "failed <why>".
"""
import argparse
import os
import select
import socket
import statistics
import subprocess
import sys
import threading
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


class Failed(Exception):
    pass


class Telnet:
    def __init__(self, host, port, deadline):
        self._deadline = deadline
        self._socket = socket.create_connection((host, int(port)), timeout=max(0.1, deadline - time.monotonic()))
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._held = b""  # an option sequence cut by a read

    def read(self):
        self._socket.settimeout(max(0.01, self._deadline - time.monotonic()))
        try:
            data = self._socket.recv(65536)
        except socket.timeout:
            raise Failed("silent until the deadline")
        if not data:
            raise Failed("the device closed the connection")
        # Acknowledged at once: a device's server holding its answer's tail until the
        # acknowledgement (Nagle's rule) then never waits for a delayed one. Linux clears the
        # mode again on its own, so it is set after every read.
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return self._without_options(self._held + data)

    def _without_options(self, data):
        text = bytearray()
        i = 0
        while (at := data.find(IAC, i)) >= 0:
            text += data[i:at]
            i = at
            if i + 1 >= len(data):
                break
            if data[i + 1] == IAC:
                text.append(IAC)
                i += 2
            elif data[i + 1] in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    break
                if data[i + 1] in (DO, WILL):
                    self._socket.sendall(bytes([IAC, WONT if data[i + 1] == DO else DONT, data[i + 2]]))
                i += 3
            elif data[i + 1] == SB:
                end = data.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
        else:
            text += data[i:]
            i = len(data)
        self._held = bytes(data[i:])
        return bytes(text)

    def write(self, text):
        self._socket.sendall(text.replace(b"\xff", b"\xff\xff"))

    def close(self):
        self._socket.close()


class OpenSsh:
    def __init__(self, host, port, deadline, user, askpass):
        self._deadline = deadline
        environment = dict(os.environ, SSH_ASKPASS=askpass, SSH_ASKPASS_REQUIRE="force")
        environment.pop("SSH_AUTH_SOCK", None)
        self._process = subprocess.Popen(
            ["ssh", "-tt", "-F", "/dev/null", "-p", port, "-o", "StrictHostKeyChecking=no", "-o",
             "UserKnownHostsFile=/dev/null", "-o", "PubkeyAuthentication=no", "-o",
             "PreferredAuthentications=password", "-o", "LogLevel=ERROR", "-l", user, host],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment)

    def read(self):
        ready, _, _ = select.select([self._process.stdout], [], [], max(0.0, self._deadline - time.monotonic()))
        if not ready:
            raise Failed("silent until the deadline")
        data = os.read(self._process.stdout.fileno(), 65536)
        if not data:
            raise Failed("ssh ended")
        return data

    def write(self, text):
        self._process.stdin.write(text)
        self._process.stdin.flush()

    def close(self):
        try:
            self.write(b"exit\r")
            self._process.stdin.close()
            self._process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self._process.kill()
            self._process.wait()


class Screen:
    """What the device showed so far, searched from where the last answer was typed."""

    def __init__(self, link):
        self._link = link
        self.text = bytearray()
        self.scanned = 0

    def more(self):
        self.text += self._link.read()

    def answer(self, question, reply):
        while (at := self.text.find(question, self.scanned)) < 0:
            self.more()
        self.scanned = at + len(question)
        self._link.write(reply)


def list_configuration(link, args):
    """Logs in, types the command and pages to the prompt after the listing."""
    screen = Screen(link)
    prompt = args.prompt.encode("latin-1")
    if args.protocol == "telnet":
        screen.answer(b"Username: ", args.user.encode() + b"\r\n")
        screen.answer(b"Password: ", args.password.encode() + b"\r\n")
        screen.answer(b"Router>", b"enable\r\n")
        screen.answer(b"Password: ", args.enable_password.encode() + b"\r\n")
    screen.answer(prompt, args.command.encode() + b"\r")
    start = screen.scanned
    pager = args.pager.encode("latin-1")
    end = b"\r\n" + prompt
    # The line count only once the prompt shows: a configuration line may begin like it.
    while not (screen.text.endswith(end) and screen.text.count(b"\r\n", start) >= args.lines + 1):
        screen.more()
        while (at := screen.text.find(pager, screen.scanned)) >= 0:
            link.write(b" ")
            screen.scanned = at + len(pager)
        screen.scanned = max(screen.scanned, len(screen.text) - len(pager) + 1)
    if screen.text.count(b"\r\n", start) != args.lines + 1:
        raise Failed("%d line breaks instead of %d" % (screen.text.count(b"\r\n", start), args.lines + 1))


def serve(target, args):
    host, port = target.rsplit(":", 1)
    deadline = time.monotonic() + args.timeout
    if args.protocol == "telnet":
        link = Telnet(host, port, deadline)
    else:
        link = OpenSsh(host, port, deadline, args.user, args.askpass)
    try:
        list_configuration(link, args)
    finally:
        link.close()


def round_seconds(args):
    queue = list(args.targets)
    failures = []
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                target = queue.pop(0)
            try:
                serve(target, args)
            except (Failed, OSError) as failure:
                with lock:
                    failures.append("%s: %s" % (target, failure))

    started = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(min(args.threads, len(queue)))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise Failed("; ".join(failures))
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--protocol", choices=["telnet", "ssh"], required=True)
    parser.add_argument("--threads", type=int, default=16)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a device may take")
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--enable-password", default="enablepw")
    parser.add_argument("--askpass", default="")
    parser.add_argument("--command", default="show running-config")
    parser.add_argument("--pager", default="--More--")
    parser.add_argument("--prompt", default="Router#")
    parser.add_argument("--lines", type=int, required=True)
    parser.add_argument("targets", nargs="+")
    args = parser.parse_args()
    try:
        rounds = [round_seconds(args) for _ in range(args.rounds)]
    except Failed as failure:
        print("failed %s" % failure)
        return 1
    print("seconds %.6f" % statistics.median(rounds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
