#!/usr/bin/python3
"""The installed program in an ordinary user's session whose bus is not at
$XDG_RUNTIME_DIR/bus: the keyring must be reached and, where the bind helper holds its
capability, the ident port 113 opened.

Run by check-installed-program.sh as the user, inside `dbus-run-session` (which names the bus
only in DBUS_SESSION_BUS_ADDRESS) and inside a network namespace of the check's own, with
HOME, DISPLAY and XDG_RUNTIME_DIR set. A program that ran in secure-execution mode (a file
capability) would ignore that address, find no keyring and keep the password in its settings
file.

What it starts, all ended at the end: gnome-keyring-daemon with its login keyring unlocked, a
scripted POP3 server on 127.0.0.1 for the log-in, and the program, with a saved password in
its settings file, the ident responder on at port 113 and nothing else on.

What it asserts:
  1. the log-in with the saved password reaches the POP3 server (USER, PASS, QUIT);
  2. the keyring then holds the password as an item for user@server, and the settings file
     holds no password at all;
  3. with --ident: an ident query on 127.0.0.1:113 gets the logged-in user's answer from the
     program, and no bind helper is left running.

Usage: keyring-session.py --program /usr/bin/kestrel [--ident] [--deadline seconds]
"""
import argparse
import ctypes
import os
import signal
import socket
import subprocess
import sys
import threading
import time

# The scrambled form holds at most 16 bytes.
USER, PASSWORD = "kestrel", "kr-secret-4711"
KEYRING_PASSWORD = b"testpw"
SECRETS = "org.freedesktop.secrets"


class Failure(Exception):
    pass


def scramble(plain):
    """The form a saved password takes in Environment/Password: the text plus a marker, back to
    front, each byte b at position k written as the four hex digits of b * (27k + 3) + 2."""
    text = plain + "K"
    n = len(text)
    return "".join("%04x" % (ord(text[n - 1 - k]) * (27 * k + 3) + 2) for k in range(n))


def die_with_parent():
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def wait_for(what, condition, deadline_s, shown=None):
    """Polls condition() until it gives a true value; fails after the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for %s%s" % (what, "; last: %s" % shown() if shown else ""))
        time.sleep(0.1)


class Pop3Server:
    """Accepts any user and password; keeps each connection's command verbs."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.sessions = []
        threading.Thread(target=self._accept, daemon=True).start()

    def commands(self):
        with self.lock:
            return [list(s) for s in self.sessions]

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.sessions.append([])
                commands = self.sessions[-1]
            threading.Thread(target=self._serve, args=(conn, commands), daemon=True).start()

    def _serve(self, conn, commands):
        with conn:
            conn.settimeout(20)
            try:
                conn.sendall(b"+OK ready\r\n")
                for line in conn.makefile("rb"):
                    verb = line.decode("latin-1").split(" ", 1)[0].strip().upper()
                    with self.lock:
                        commands.append(verb)
                    conn.sendall(b"+OK\r\n" if verb in ("USER", "PASS", "QUIT") else b"-ERR\r\n")
                    if verb == "QUIT":
                        return
            except OSError:
                pass


class Keyring:
    """The Secret Service on the session bus, read through Debian's python3-dbus."""

    def __init__(self):
        import dbus  # only under /usr/bin/python3
        self.dbus = dbus
        self.bus = dbus.SessionBus()

    def running(self):
        return self.bus.name_has_owner(SECRETS)

    def secret_of(self, account):
        """The secret of the item named for account (in its attributes or label), or None
        (also while the keyring does not answer)."""
        try:
            return self._secret_of(account)
        except self.dbus.exceptions.DBusException:
            return None

    def _secret_of(self, account):
        dbus = self.dbus
        service_object = self.bus.get_object(SECRETS, "/org/freedesktop/secrets")
        service = dbus.Interface(service_object, "org.freedesktop.Secret.Service")
        _, session = service.OpenSession("plain", dbus.String("", variant_level=1))
        properties = dbus.Interface(service_object, "org.freedesktop.DBus.Properties")
        for path in properties.Get("org.freedesktop.Secret.Service", "Collections"):
            collection = self.bus.get_object(SECRETS, path)
            items = dbus.Interface(collection, "org.freedesktop.DBus.Properties").Get(
                "org.freedesktop.Secret.Collection", "Items")
            for item_path in items:
                item = self.bus.get_object(SECRETS, item_path)
                item_properties = dbus.Interface(item, "org.freedesktop.DBus.Properties")
                attributes = item_properties.Get("org.freedesktop.Secret.Item", "Attributes")
                label = item_properties.Get("org.freedesktop.Secret.Item", "Label")
                if account in [str(v) for v in attributes.values()] or account in str(label):
                    secret = dbus.Interface(item, "org.freedesktop.Secret.Item").GetSecret(session)
                    return bytes(secret[2])
        return None


def ident_answer(port, query):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(query)
            answer = b""
            while True:
                part = s.recv(512)
                if not part:
                    return answer
                answer += part
    except OSError:
        return None


def helpers_running():
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().strip().startswith("kestrel-identd"):
                    found.append(pid)
        except OSError:
            pass
    return found


def run(args, procs):
    home = os.environ["HOME"]
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise Failure("no DBUS_SESSION_BUS_ADDRESS: run inside dbus-run-session")
    if runtime and os.path.exists(os.path.join(runtime, "bus")):
        raise Failure("%s/bus exists: the session under test has its bus elsewhere" % runtime)

    keyring_log = open(os.path.join(home, "keyring.log"), "wb")
    keyring = subprocess.Popen(
        ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
        stdin=subprocess.PIPE, stdout=keyring_log, stderr=subprocess.STDOUT,
        preexec_fn=die_with_parent)
    procs.append(keyring)
    keyring.stdin.write(KEYRING_PASSWORD)
    keyring.stdin.close()
    bus = Keyring()
    wait_for("the keyring on the session bus", bus.running, args.deadline)
    print("keyring-session: the keyring is up on the session bus", flush=True)

    pop = Pop3Server()
    config = os.path.join(home, ".config", "Harrowgate")
    os.makedirs(config, exist_ok=True)
    settings = os.path.join(config, "Kestrel.conf")
    with open(settings, "w") as f:
        f.write("[Environment]\nPOPServer=127.0.0.1\nPOPPort=%d\nMailCheck=0\nNewsCheck=0\n"
                "Identify=1\nAUTHPort=113\nPasswdCheck=0\nDefaultUserId=%s\nPassword=%s\n"
                "debug=1\n\n[PeerChat]\nChating=0\n\n[UserInterface]\nBeIcon=1\n\n"
                "[Sound]\nSound=0\n" % (pop.port, USER, scramble(PASSWORD)))

    program_log = open(os.path.join(home, "program.log"), "wb")
    program = subprocess.Popen([args.program], stdout=program_log, stderr=subprocess.STDOUT,
                               preexec_fn=die_with_parent)
    procs.append(program)

    wait_for("the log-in on the POP3 server",
             lambda: program.poll() is None and any(
                 s[:3] == ["USER", "PASS", "QUIT"] for s in pop.commands()),
             args.deadline, shown=pop.commands)
    print("keyring-session: logged in with the saved password", flush=True)

    account = "%s@127.0.0.1" % USER
    secret = wait_for("the keyring item of " + account, lambda: bus.secret_of(account),
                      args.deadline)
    if secret != PASSWORD.encode():
        raise Failure("the keyring item of %s holds %r, not the password" % (account, secret))

    def file_without_password():
        with open(settings, "rb") as f:
            text = f.read()
        return b"Password=" not in text and PASSWORD.encode() not in text and \
            scramble(PASSWORD).encode() not in text

    wait_for("a settings file without the password", file_without_password, args.deadline,
             shown=lambda: open(settings, "rb").read())
    print("keyring-session: the password is in the keyring and not in the settings file",
          flush=True)

    if args.ident:
        want = ("1, 2:USERID:MS-DOS:%s\r\n" % USER).encode()
        got = wait_for("the answer on port 113", lambda: ident_answer(113, b"1, 2\r\n"),
                       args.deadline)
        if got != want:
            raise Failure("port 113 answered %r, not %r" % (got, want))
        if program.poll() is not None:
            raise Failure("the program has ended")
        left = helpers_running()
        if left:
            raise Failure("bind helpers still running: %s" % left)
        print("keyring-session: the program answers on port 113 through the bind helper",
              flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--ident", action="store_true")
    parser.add_argument("--deadline", type=float, default=60)
    args = parser.parse_args()
    procs = []
    try:
        run(args, procs)
        print("keyring-session: all good", flush=True)
        return 0
    except Failure as failure:
        print("keyring-session: %s" % failure, file=sys.stderr, flush=True)
        for name in ("program.log", "keyring.log"):
            path = os.path.join(os.environ["HOME"], name)
            if os.path.exists(path):
                print("--- %s:\n%s" % (name, open(path, errors="replace").read()[-3000:]),
                      file=sys.stderr)
        return 1
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


if __name__ == "__main__":
    sys.exit(main())
