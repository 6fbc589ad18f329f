"""The test SMTP sink: every mail it takes becomes a file of a Maildir, as with aiosmtpd's
Mailbox handler. Addresses whose local part starts with a refusal word are refused, so that
tests can meet a mail server's refusals:

  refuse-KIND.<anything>@...       a recipient refused with KIND's answer every time
  refuse-KIND-once.<anything>@...  refused with KIND's answer the first time, taken after that
  refuse-KIND-N.<anything>@...     refused the first N times (N a number), taken after that
  refuse-KIND-data.<anything>@...  the recipient taken, the message refused at the end of DATA

A sender (MAIL FROM) named refuse-KIND.<anything>@... is refused with KIND's answer. KIND is
one of:
  4xx  451 4.3.0 (a server busy)
  5xx  550 5.1.1 (no such mailbox)
  552  552 5.2.2 (a mailbox full)
  553  553 5.7.1 (a sender address rejected)
  554  554 5.7.1 (relay access denied)

Run as: python3 -m aiosmtpd -c smtp_sink.RefusingMailbox MAILDIR (with this folder on
PYTHONPATH).
"""

from aiosmtpd.handlers import Mailbox

ANSWERS = {
    "4xx": "451 4.3.0 Mailbox busy, try again later",
    "5xx": "550 5.1.1 No such mailbox here",
    "552": "552 5.2.2 Mailbox full",
    "553": "553 5.7.1 Sender address rejected: not owned by user",
    "554": "554 5.7.1 Relay access denied",
}


def refusal_word(address):
    """(KIND's answer, how many times or None for always, at DATA) of an address, or None."""
    local = address.split("@", 1)[0].lower()
    if not local.startswith("refuse-") or "." not in local:
        return None
    words = local[len("refuse-"):local.index(".")].split("-")
    answer = ANSWERS.get(words[0])
    if answer is None:
        return None
    times, at_data = None, False
    for word in words[1:]:
        if word == "once":
            times = 1
        elif word.isdigit():
            times = int(word)
        elif word == "data":
            at_data = True
        else:
            return None
    return answer, times, at_data


class RefusingMailbox(Mailbox):
    def __init__(self, mail_dir, message_class=None):
        super().__init__(mail_dir, message_class)
        self.refusals = {}  # address -> how many times it was refused

    def refusal(self, address, at_data):
        word = refusal_word(address)
        if word is None or word[2] != at_data:
            return None
        answer, times, _ = word
        if times is not None:
            key = address.lower()
            if self.refusals.get(key, 0) >= times:
                return None
            self.refusals[key] = self.refusals.get(key, 0) + 1
        return answer

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        refusal = self.refusal(address, False)
        if refusal:
            return refusal
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        refusal = self.refusal(address, False)
        if refusal:
            return refusal
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        for address in envelope.rcpt_tos:
            refusal = self.refusal(address, True)
            if refusal:
                return refusal
        return await super().handle_DATA(server, session, envelope)
