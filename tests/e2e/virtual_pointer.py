#!/usr/bin/env python3
"""A pointer for a wlroots compositor that has no input devices (headless).

Speaks the Wayland wire protocol itself: binds the compositor's seat and its
virtual pointer manager (zwlr_virtual_pointer_manager_v1), makes one virtual
pointer and then reads commands, one a line, from standard input:

    move X Y        the pointer to X,Y of the layout (absolute)
    press BUTTON    left, right or middle
    release BUTTON

After each command has been handled by the compositor (a round trip) it
prints "ok N" (N counts the commands) and flushes. Ends at the end of input.

    virtual_pointer.py WIDTH HEIGHT   (the layout's size)
"""

import os
import socket
import struct
import sys
import time

BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is the display
        self.buffer = b""
        self.globals = {}

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("=II", obj, (size << 16) | opcode) + payload)

    def read_event(self):
        while len(self.buffer) < 8:
            self.receive()
        obj, word = struct.unpack("=II", self.buffer[:8])
        size, opcode = word >> 16, word & 0xFFFF
        while len(self.buffer) < size:
            self.receive()
        payload, self.buffer = self.buffer[8:size], self.buffer[size:]
        return obj, opcode, payload

    def receive(self):
        data = self.sock.recv(65536)
        if not data:
            sys.exit("the compositor closed the connection")
        self.buffer += data

    def roundtrip(self, registry=None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("=I", callback))  # wl_display.sync
        while True:
            obj, opcode, payload = self.read_event()
            if obj == callback and opcode == 0:
                return
            if obj == 1 and opcode == 0:  # wl_display.error
                oid, code = struct.unpack("=II", payload[:8])
                sys.exit("protocol error %d on object %d: %s"
                         % (code, oid, string_at(payload, 8)[0]))
            if obj == registry and opcode == 0:  # wl_registry.global
                name = struct.unpack("=I", payload[:4])[0]
                interface, offset = string_at(payload, 4)
                version = struct.unpack("=I", payload[offset:offset + 4])[0]
                self.globals[interface] = (name, version)


def string_at(payload, offset):
    length = struct.unpack("=I", payload[offset:offset + 4])[0]
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + (length + 3) // 4 * 4


def string_arg(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
    c = Connection(path)
    registry = c.new_id()
    c.send(1, 1, struct.pack("=I", registry))  # wl_display.get_registry
    c.roundtrip(registry)

    def bind(interface, version):
        if interface not in c.globals:
            sys.exit("the compositor offers no " + interface)
        name = c.globals[interface][0]
        obj = c.new_id()
        c.send(registry, 0, struct.pack("=I", name) + string_arg(interface)
               + struct.pack("=II", version, obj))
        return obj

    seat = bind("wl_seat", 1)
    manager = bind("zwlr_virtual_pointer_manager_v1", 1)
    pointer = c.new_id()
    c.send(manager, 0, struct.pack("=II", seat, pointer))  # create_virtual_pointer
    c.roundtrip()
    print("ready", flush=True)

    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    for count, line in enumerate(sys.stdin, 1):
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            x, y = int(words[1]), int(words[2])
            c.send(pointer, 1, struct.pack("=IIIII", now(), x, y, width, height))
        elif words[0] in ("press", "release"):
            state = 1 if words[0] == "press" else 0
            c.send(pointer, 2, struct.pack("=III", now(), BUTTONS[words[1]], state))
        else:
            sys.exit("unknown command: " + line.strip())
        c.send(pointer, 4)  # frame
        c.roundtrip()
        print("ok", count, flush=True)


if __name__ == "__main__":
    main()
