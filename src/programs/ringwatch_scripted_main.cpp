// The console as the program-level tests start it: the same program, but its
// message boxes are scripted from the environment instead of shown:
//   RW_MESSAGE_LOG     file the boxes are appended to
//   RW_MESSAGE_ANSWER  "cancel" answers Cancel/No (default OK/Yes)
//   RW_MESSAGE_INPUT   what an input box answers
// Built with the tests only; the shipped ringwatch reads none of these.

#include "app/message_boxes.h"
#include "app/startup.h"

#include <QtGlobal>

int main(int argc, char **argv)
{
    return rw::RunConsole(argc, argv, [](rw::MessageBoxes &boxes) {
        rw::MessageBoxes::Script script;
        script.logPath = qEnvironmentVariable("RW_MESSAGE_LOG");
        script.answerOk = qEnvironmentVariable("RW_MESSAGE_ANSWER") != QLatin1String("cancel");
        script.input = qEnvironmentVariable("RW_MESSAGE_INPUT");
        boxes.setScript(script);
    });
}
