#!/usr/bin/python3
"""A real SMTP server for the mail client's tests, built on aiosmtpd.

It listens on 127.0.0.1 at a free port and prints "READY <port>" when it
accepts connections. Every login attempt adds a line to events.txt in the
output folder; so does every QUIT; every delivered message is parsed back with the email package
and summarised in message-<n>.txt as key=value lines (texts that may hold
GBK bytes are given in hex). The expected password comes from the
environment, never from the command line, and is never written anywhere.
The server stops on SIGTERM, when its standard input closes, or after two
minutes.
"""

import argparse
import asyncio
import email
import email.header
import email.utils
import logging
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def header_bytes(value):
    """The bytes of a header text after decoding its encoded words."""
    if value is None:
        return b""
    out = b""
    for part, charset in email.header.decode_header(str(value)):
        out += part if isinstance(part, bytes) else part.encode("ascii")
    return out


def is_encrypted(server):
    return server.transport is not None and server.transport.get_extra_info("sslcontext") is not None


class Recorder:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0

    def note_event(self, line):
        with open(os.path.join(self.out_dir, "events.txt"), "a", encoding="ascii") as events:
            events.write(line + "\n")

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        message = email.message_from_bytes(envelope.content)
        to_name, to_address = email.utils.parseaddr(message["To"])
        fields = {
            "tls": "yes" if is_encrypted(server) else "no",
            "mail_from": envelope.mail_from,
            "rcpt_tos": ",".join(envelope.rcpt_tos),
            "from_address": email.utils.parseaddr(message["From"])[1],
            "reply_to_address": email.utils.parseaddr(message["Reply-To"] or "")[1],
            "to_address": to_address,
            "to_name_hex": header_bytes(to_name).hex(),
            "subject_hex": header_bytes(message["Subject"]).hex(),
            "content_type": message.get_content_type(),
            "charset": message.get_content_charset() or "",
            "transfer_encoding": message["Content-Transfer-Encoding"] or "",
            "message_id": message["Message-ID"] or "",
            "body_hex": message.get_payload(decode=True).hex(),
        }
        name = os.path.join(self.out_dir, "message-%d.txt" % self.count)
        with open(name + ".part", "w", encoding="ascii") as summary:
            for key, value in fields.items():
                summary.write("%s=%s\n" % (key, value))
        os.rename(name + ".part", name)
        return "250 2.0.0 Message accepted"

    async def handle_QUIT(self, server, session, envelope):
        self.note_event("QUIT tls=%s" % ("yes" if is_encrypted(server) else "no"))
        return "221 2.0.0 Bye"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", choices=["none", "starttls", "implicit"], required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--exclude", action="append", default=[], help="an AUTH mechanism not to offer")
    parser.add_argument("--user", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    # Refused handshakes and AUTH over plain TCP are what the tests ask for;
    # the server's warnings and tracebacks about them would only be noise.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    password = os.environ["MAIL_TEST_PASSWORD"]
    recorder = Recorder(args.out)

    def authenticate(server, session, envelope, mechanism, auth_data):
        accepted = (isinstance(auth_data, LoginPassword) and auth_data.login == args.user.encode()
                    and auth_data.password == password.encode())
        recorder.note_event("AUTH %s %s tls=%s" % (mechanism, "accepted" if accepted else "refused",
                                                   "yes" if is_encrypted(server) else "no"))
        # handled=False: aiosmtpd itself answers a refusal with 535.
        return AuthResult(success=accepted, handled=False)

    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def make_session():
        return SMTP(recorder, hostname="morvane-test", loop=loop, authenticator=authenticate,
                    auth_required=True, auth_exclude_mechanism=args.exclude,
                    # Over STARTTLS, AUTH is offered only once the connection is encrypted.
                    auth_require_tls=(args.tls == "starttls"),
                    tls_context=context if args.tls == "starttls" else None,
                    require_starttls=(args.tls == "starttls"))

    server = loop.run_until_complete(loop.create_server(
        make_session, host="127.0.0.1", port=0, ssl=context if args.tls == "implicit" else None))
    print("READY %d" % server.sockets[0].getsockname()[1], flush=True)

    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    # The test that started this server has gone when its pipe closes.
    loop.add_reader(sys.stdin.fileno(), lambda: sys.stdin.buffer.read1(4096) or loop.stop())
    loop.call_later(120, loop.stop)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
