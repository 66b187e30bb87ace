"""A real SMTP server on a loopback port for the mail tests (Debian's python3-aiosmtpd).

Writes the port it listens on to --port-file, and each message it takes as one JSON line to
--out: sender, recipients, the decoded subject and text, the signed-in user and whether the
session was encrypted. --tls CERT KEY offers STARTTLS; --auth USER PASSWORD requires a sign-in
(over TLS only). Every sign-in attempt is written to --out too, as {"auth": …}.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--port-file", required=True)
parser.add_argument("--out", required=True)
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
parser.add_argument("--auth", nargs=2, metavar=("USER", "PASSWORD"))
args = parser.parse_args()
warnings.simplefilter("ignore", DeprecationWarning)  # aiosmtpd's own login_data


def record(entry):
    with open(args.out, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


class Handler:
    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.original_content or envelope.content,
                                       policy=email.policy.default)
        body = msg.get_body(("plain",))
        user = session.auth_data
        record({
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "header_from": str(msg["From"]),
            "header_to": str(msg["To"]),
            "subject": str(msg["Subject"]),
            "body": body.get_content() if body is not None else "",
            "user": user,
            "tls": session.ssl is not None,
        })
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and args.auth is not None
          and auth_data.login.decode() == args.auth[0]
          and auth_data.password.decode() == args.auth[1])
    record({"auth": mechanism, "tls": session.ssl is not None, "ok": ok})
    return AuthResult(success=ok, auth_data=auth_data.login.decode() if ok else None)


async def main():
    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
    loop = asyncio.get_running_loop()

    def factory():
        return SMTP(Handler(), tls_context=context, hostname="sink.test",
                    authenticator=authenticator if args.auth else None,
                    auth_required=bool(args.auth), auth_require_tls=True)

    server = await loop.create_server(factory, "127.0.0.1", args.port)
    port = server.sockets[0].getsockname()[1]
    with open(args.port_file + ".tmp", "w") as f:
        f.write(f"{port}\n")
    os.rename(args.port_file + ".tmp", args.port_file)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()


asyncio.run(main())
