"""The test SMTP sink: every mail it takes becomes a file of a Maildir, as with aiosmtpd's
Mailbox handler. Recipients whose local part starts with a refusal word are refused, so that
tests can meet a mail server's refusals:

  refuse-KIND.<anything>@...       refused with KIND's answer every time
  refuse-KIND-once.<anything>@...  refused with KIND's answer the first time, taken after that

where KIND is one of:
  4xx  451 4.3.0 (a server busy)
  5xx  550 5.1.1 (no such mailbox)
  552  552 5.2.2 (a mailbox full)
  554  554 5.7.1 (relay access denied)

Run as: python3 -m aiosmtpd -c smtp_sink.RefusingMailbox MAILDIR (with this folder on
PYTHONPATH).
"""

from aiosmtpd.handlers import Mailbox

ANSWERS = {
    "4xx": "451 4.3.0 Mailbox busy, try again later",
    "5xx": "550 5.1.1 No such mailbox here",
    "552": "552 5.2.2 Mailbox full",
    "554": "554 5.7.1 Relay access denied",
}


class RefusingMailbox(Mailbox):
    def __init__(self, mail_dir, message_class=None):
        super().__init__(mail_dir, message_class)
        self.refused_once = set()

    def refusal(self, address):
        local = address.split("@", 1)[0].lower()
        if not local.startswith("refuse-") or "." not in local:
            return None
        kind = local[len("refuse-"):local.index(".")]
        once = kind.endswith("-once")
        if once:
            kind = kind[: -len("-once")]
        answer = ANSWERS.get(kind)
        if answer is None:
            return None
        if once:
            if address.lower() in self.refused_once:
                return None
            self.refused_once.add(address.lower())
        return answer

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        refusal = self.refusal(address)
        if refusal:
            return refusal
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"
