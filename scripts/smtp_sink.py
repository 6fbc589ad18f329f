"""The test SMTP sink: every mail it takes becomes a file of a Maildir, as with aiosmtpd's
Mailbox handler. Addresses whose local part starts with a refusal word are refused, so that
tests can meet a mail server's refusals:

  refuse-KIND.<anything>@...       a recipient refused with KIND's answer every time
  refuse-KIND-once.<anything>@...  refused with KIND's answer the first time, taken after that
  refuse-KIND-N.<anything>@...     refused the first N times (N a number), taken after that
  refuse-KIND-data.<anything>@...  the recipient taken, the message refused at the end of DATA
  refuse-KIND-datacommand.<anything>@...
                                   the recipient taken, the DATA command itself refused (no 354)

The counts go with "data" and "datacommand" too (refuse-554-datacommand-once...). A 421 answer
closes the connection, as a server shutting down does. A sender (MAIL FROM) named
refuse-KIND.<anything>@... is refused with KIND's answer. KIND is one of:
  421  421 4.3.2 (the server shutting down)
  4xx  451 4.3.0 (a server busy)
  5xx  550 5.1.1 (no such mailbox)
  552  552 5.2.2 (a mailbox full)
  553  553 5.7.1 (a sender address rejected)
  554  554 5.7.1 (relay access denied)

Run as: python3 smtp_sink.py MAILDIR HOST:PORT
"""

import asyncio
import signal
import sys

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP

ANSWERS = {
    "421": "421 4.3.2 Service shutting down",
    "4xx": "451 4.3.0 Mailbox busy, try again later",
    "5xx": "550 5.1.1 No such mailbox here",
    "552": "552 5.2.2 Mailbox full",
    "553": "553 5.7.1 Sender address rejected: not owned by user",
    "554": "554 5.7.1 Relay access denied",
}


def refusal_word(address):
    """(KIND's answer, how many times or None for always, the step) of an address, or None.
    The step is None for the address's own command (MAIL or RCPT), "data" for the end of
    DATA, "datacommand" for the DATA command."""
    local = address.split("@", 1)[0].lower()
    if not local.startswith("refuse-") or "." not in local:
        return None
    words = local[len("refuse-"):local.index(".")].split("-")
    answer = ANSWERS.get(words[0])
    if answer is None:
        return None
    times, step = None, None
    for word in words[1:]:
        if word == "once":
            times = 1
        elif word.isdigit():
            times = int(word)
        elif word in ("data", "datacommand"):
            step = word
        else:
            return None
    return answer, times, step


class RefusingMailbox(Mailbox):
    def __init__(self, mail_dir, message_class=None):
        super().__init__(mail_dir, message_class)
        self.refusals = {}  # address -> how many times it was refused

    def refusal(self, address, step):
        word = refusal_word(address)
        if word is None or word[2] != step:
            return None
        answer, times, _ = word
        if times is not None:
            key = address.lower()
            if self.refusals.get(key, 0) >= times:
                return None
            self.refusals[key] = self.refusals.get(key, 0) + 1
        return answer

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        refusal = self.refusal(address, None)
        if refusal:
            return refusal
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        refusal = self.refusal(address, None)
        if refusal:
            return refusal
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    def refusal_of_message(self, envelope, step):
        """The first refusal a recipient of the message names for that step, or None."""
        for address in envelope.rcpt_tos:
            refusal = self.refusal(address, step)
            if refusal:
                return refusal
        return None

    async def handle_DATA(self, server, session, envelope):
        refusal = self.refusal_of_message(envelope, "data")
        if refusal:
            return refusal
        return await super().handle_DATA(server, session, envelope)


class RefusingSMTP(SMTP):
    """An SMTP server whose handler may refuse the DATA command itself, before any go-ahead;
    aiosmtpd's handlers are asked only once the message has come."""

    async def smtp_DATA(self, arg):
        refusal = self.event_handler.refusal_of_message(self.envelope, "datacommand")
        if refusal:
            await self.push(refusal)
            if refusal.startswith("421"):
                self.transport.close()
            return
        await super().smtp_DATA(arg)


def main():
    maildir, listen = sys.argv[1:3]
    host, _, port = listen.rpartition(":")
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = RefusingMailbox(maildir)
    server = loop.run_until_complete(loop.create_server(lambda: RefusingSMTP(handler), host=host, port=int(port)))
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, loop.stop)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
