#pragma once

class ActivityLog;
class AdoConnection;
class OperatorPort;

// `Button3Click`, the "TEST" button of the settings page: connects (unless connected, in which case the
// login settings are not read again), tells the operator it worked, and disconnects. A failure replaces
// the activity log with its message and goes to the application-wide failure handler.
void Button3Click(AdoConnection &connection, OperatorPort &operatorPort, ActivityLog &log);
