'''feedbackd mock template for python3-dbusmock: the org.sigxcpu.Feedback interface as its
Debian package's interface file describes it.'''

import dbus

BUS_NAME = 'org.sigxcpu.Feedback'
MAIN_OBJ = '/org/sigxcpu/Feedback'
MAIN_IFACE = 'org.sigxcpu.Feedback'
SYSTEM_BUS = False


def load(mock, parameters=None):
    mock.AddProperties(MAIN_IFACE, {'Profile': dbus.String((parameters or {}).get('profile', 'full'))})
    # Each call gets the next event id; the call log keeps the arguments for the tests.
    mock.AddMethods(MAIN_IFACE, [
        ('TriggerFeedback', 'ssa{sv}i', 'u',
         'self.last_id = getattr(self, "last_id", 0) + 1\nret = dbus.UInt32(self.last_id)'),
        ('EndFeedback', 'u', '', ''),
    ])
