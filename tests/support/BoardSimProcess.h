#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A running mavlek-sim with the controller and the driver board on free ports of 127.0.0.1,
// each recording what it receives into a file of the given folder. Stopped when destroyed.
class TBoardSimProcess
{
  public:
    // Throws std::runtime_error when the simulator does not start or name both ports.
    TBoardSimProcess(const QString& folder, const QStringList& extra = {});
    ~TBoardSimProcess();
    TBoardSimProcess(const TBoardSimProcess&) = delete;
    TBoardSimProcess& operator=(const TBoardSimProcess&) = delete;

    int ControllerPort() const { return FControllerPort; }
    int BoardPort() const { return FBoardPort; }

    QByteArray ControllerReceived() const;
    QByteArray BoardReceived() const;
    // The command lines the board received so far, without their line ends.
    QStringList BoardCommands() const;

  private:
    QProcess FProcess;
    QString FControllerRecord;
    QString FBoardRecord;
    int FControllerPort = 0;
    int FBoardPort = 0;
};
