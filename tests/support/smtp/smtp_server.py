#!/usr/bin/python3
"""Loopback SMTP server for the mail tests, built on aiosmtpd.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" on stdout once it accepts
connections. Requires AUTH (PLAIN or LOGIN) with the one test account. Every message it
accepts is written to the capture folder as message-<n>.eml (the data as received, after
transparency is removed) and message-<n>.json (envelope and the authentication used); the
.json file appears last, so its presence means the message is complete.
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Capture:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "message-%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth": getattr(session, "test_auth", None),
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(meta, f)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 Message accepted for delivery"


def make_authenticator(user, password):
    def authenticator(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        if ok:
            session.test_auth = {"mechanism": mechanism, "login": auth_data.login.decode()}
        return AuthResult(success=ok, handled=False)

    return authenticator


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["plain", "implicit", "starttls"], default="implicit")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--capture", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    handler = Capture(args.capture)

    def factory():
        return SMTP(
            handler,
            hostname="localhost",
            authenticator=make_authenticator(args.user, args.password),
            auth_required=True,
            # TLS from the first byte is invisible to aiosmtpd, so it must not insist on STARTTLS.
            auth_require_tls=False,
            tls_context=context if args.mode == "starttls" else None,
            require_starttls=args.mode == "starttls",
        )

    async def run():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(
            factory, host="127.0.0.1", port=0, ssl=context if args.mode == "implicit" else None
        )
        port = server.sockets[0].getsockname()[1]
        print("PORT %d" % port, flush=True)
        async with server:
            await server.serve_forever()

    try:
        asyncio.run(run())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
