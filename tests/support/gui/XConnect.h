#pragma once

// Opens the toolkit's X connection, trying again for up to `timeoutSeconds`
// when the server turns a connection away. The virtual X servers on our CI
// machines refuse a fair share of connections made right after another
// client has closed its own (EAGAIN or a reset), and fl_open_display() ends
// the process at the first refusal. True when the toolkit is connected.
bool ConnectToX(double timeoutSeconds = 10.0);
