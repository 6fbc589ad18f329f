"""The test SMTP sink: every mail it takes becomes a file of a Maildir, as with aiosmtpd's
Mailbox handler. Recipients whose local part starts with a refusal word are refused, so that
tests can meet a mail server's refusals:

  refuse-4xx-once.<anything>@...  refused with 451 the first time, taken after that
  refuse-4xx.<anything>@...       refused with 451 every time
  refuse-5xx.<anything>@...       refused with 550 every time

Run as: python3 -m aiosmtpd -c smtp_sink.RefusingMailbox MAILDIR (with this folder on
PYTHONPATH).
"""

from aiosmtpd.handlers import Mailbox

TEMPORARY = "451 4.3.0 Mailbox busy, try again later"
PERMANENT = "550 5.1.1 No such mailbox here"


class RefusingMailbox(Mailbox):
    def __init__(self, mail_dir, message_class=None):
        super().__init__(mail_dir, message_class)
        self.refused_once = set()

    def refusal(self, address):
        local = address.split("@", 1)[0].lower()
        if local.startswith("refuse-5xx."):
            return PERMANENT
        if local.startswith("refuse-4xx."):
            return TEMPORARY
        if local.startswith("refuse-4xx-once.") and address.lower() not in self.refused_once:
            self.refused_once.add(address.lower())
            return TEMPORARY
        return None

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        refusal = self.refusal(address)
        if refusal:
            return refusal
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"
