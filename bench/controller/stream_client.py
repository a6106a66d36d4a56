#!/usr/bin/env python3
"""A small G-code streamer in plain Python, the yardstick for mavlek-send: connects to HOST:PORT,
sends each non-empty line of FILE and waits for its "ok" before the next; any "error" or "ALARM"
ends it with status 1. Other lines (reports, messages) are read past.
Usage: stream_client.py FILE HOST PORT"""
import socket
import sys


def main():
    path, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, encoding="ascii") as f:
        lines = [line.strip() for line in f if line.strip()]
    sock = socket.create_connection((host, port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = sock.makefile("r", encoding="ascii", newline="\n")
    for line in lines:
        sock.sendall((line + "\n").encode("ascii"))
        while True:
            answer = reader.readline()
            if not answer:
                sys.exit("link closed")
            answer = answer.strip()
            if answer == "ok":
                break
            if answer.startswith("error") or answer.startswith("ALARM"):
                sys.exit(answer)
    sock.close()


main()
