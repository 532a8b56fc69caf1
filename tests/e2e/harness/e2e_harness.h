// Tier-3 harness: the installed client on the real engine in a real X server, against loopback
// HTTP/HTTPS servers. A test asserts only what a user or a server sees: requests, files, windows,
// screenshots, processes and the exit code. Every wait is bounded and polls a condition.
//
// Pieces (each in its own header, all included here):
//
//   wait.h        WaitUntil(condition, timeout)                  poll a condition up to a deadline
//                 RunProgram({argv...}, env, timeout)            run a tool, get exit code and output
//   temp_dir.h    TempDir                                        a fresh folder, removed at the end
//                                                                (kept, and its path printed, when
//                                                                the test failed)
//   x_display.h   XDisplay                                       Xvfb on a free display (-displayfd);
//                   .name()  .startWindowManager()               openbox, for tests that need one
//                   .findWindows(regex) .windowName(id)          xdotool search --name / getwindowname
//                   .waitForWindow(regex, timeout)
//                   .requestClose(id)                            WM_DELETE_WINDOW, as a close button
//                   .focus(id) .key(id, "Return") .click(id,x,y) input through XTEST (xdotool)
//                   .screenshot(path)                            import -window root
//                   .clipboardText()                             the CLIPBOARD selection as text
//   loopback_server.h
//                 LoopbackServer(LoopbackServer::Http()) / (LoopbackServer::Https(certificate))
//                   .port()  .page(path, html)  .respond(path, status, body, type)
//                   .stop() .restart()                          the port closed, then open again
//                   .handle(path, handler)  .setFallback(handler)
//                   .requests()  .waitForRequest(pred, timeout)  RecordedRequest{method, host,
//                   path, query, target, headers, body}; .header(name)
//                 UnusedLoopbackPort()                           a port nothing listens on
//                 PageCue(server, path) .script(js) .give()      a page runs js once the test says
//   certificates.h
//                 MakeCertificate(folder, name, {dns names}, notBeforeDays, notAfterDays)
//                                                                self-signed PEM cert + key files;
//                                                                negative days lie in the past
//   test_authority.h
//                 TestAuthority(folder, name)                    a CA; .issue(folder, name, {dns})
//                   .trustIn(home)                               signs server certificates; trusted
//                                                                in home/.pki/nssdb (certutil)
//   client.h      Installation(folder)                           the built client copied into a
//                   .writeConfig(trade) .addDllFolder(skip)      fresh installation folder
//                 HostRules{{host, port}, ...}.switchText()      --host-resolver-rules=..., every
//                 ServiceHostRules(port)                         other name unresolvable; the 16
//                                                                service hosts → one port
//                 OpenerStub(folder)  .calls()                   xdg-open first on PATH, recording
//                 ClientProcess::start(options)                  the client with HOME/XDG_* in the
//                   .pid() .waitForExit(timeout) .running()      temp folder, output to a log, a
//                                                                session bus of its own (unless
//                                                                options.sessionBus is false), as
//                                                                options.user where one is named
//                   .renderer() .terminate()                     the page's renderer process
//                 LiveEngineProcesses()                          engine helpers still alive anywhere
//                                                                below this test process
//   accessibility_bus.h
//                 AccessibilityBus  .clientEnvironment()         a session bus of the test's own;
//                   .names(role)                                 the names of the client's widgets
//                                                                of a role, as a screen reader reads
//   pdf_text.h    WordsOfPdf(path) .find(text)                  pdftotext -bbox: words and their boxes
//                 TextOfPdf(path)  FontCountOfPdf(path)          pdftotext -layout, pdffonts' count
//   client_test.h ClientTest (GoogleTest fixture)               all of the above for one test:
//                   display, api (HTTP server the service hosts map to), install, opener, home;
//                   startClient(extraArgs, rules), quitClient() (close, answer the exit question)
#pragma once

#include "accessibility_bus.h"
#include "certificates.h"
#include "client.h"
#include "client_test.h"
#include "cups_server.h"
#include "test_authority.h"
#include "loopback_server.h"
#include "pdf_text.h"
#include "temp_dir.h"
#include "wait.h"
#include "x_display.h"
