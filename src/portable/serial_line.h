// SerialLine, the caller's line: the driver the door sends and reads
// through, whatever the transport.
#pragma once

#include <string_view>

#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/line_terms.h>

namespace holtrane {

// The caller's line: the serial-port driver the door talks through.
//
// Contract shared by every transport (serial device, pty, socket, standard
// input and output, inherited descriptor):
// - While the line is not open, ComSendString sends nothing, ComCarrierLost
//   reports false and ComCharsWaiting reports false.
// - Carrier loss is the only failure. It is latched: once lost it stays lost
//   until the next ComOpen.
// - The carrier-loss event is the driver's one asynchronous signal; the line
//   raises it by latching a flag that TakeCarrierLossEvent hands out once.
class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Opens the line for `port` (1 to 4) with interrupt line `irq` (0: the
  // port's standard one), 8 data bits, no parity, the speed the BBS left and
  // CTS flow control. Raises DTR and RTS. Throws RunTimeError 68 (device
  // unavailable) when the line cannot be opened. Reopening a transport that
  // cannot be reopened (pty, socket, stdio) keeps the line as it is.
  virtual void ComOpen(int port, int irq) = 0;
  // Puts the line back as found at open, without dropping the call.
  virtual void ComClose() = 0;
  // Discards every received byte not yet read.
  virtual void ComPurge() = 0;
  // True when a received byte waits. With the carrier down: false, and the
  // carrier-loss event is raised.
  virtual bool ComCharsWaiting() = 0;
  // The next received byte (0 to 255), or 0 when none waits. Never raises
  // the event and never blocks.
  virtual int ComReadChar() = 0;
  // True when the line is open and the carrier is gone.
  virtual bool ComCarrierLost() = 0;
  // Drops (false) or raises (true) DTR; RTS stays up. Does nothing on a line
  // without modem-control lines.
  virtual void ComSetDtr(bool raise) = 0;
  // Queues the bytes for the line, in order. They are written by Flush,
  // which runs whenever 16 KiB are queued and before anything else the line
  // is asked to do: read, purge, look at the carrier, change DTR, close.
  // With the carrier already lost, the bytes are dropped and the
  // carrier-loss event is raised.
  virtual void ComSendString(std::string_view bytes) = 0;
  // Writes every queued byte in as few writes as it takes, waiting while the
  // line is full; the carrier is looked at once. The wait for room takes the
  // hang-up signals as every wait does. When the carrier is lost before or
  // while writing (a hang-up signal while it waits included), or the line
  // has taken no byte for the stall limit, the rest is dropped and the
  // carrier-loss event is raised. Every wait of the door, and the running of
  // another program, flushes first.
  virtual void Flush() = 0;
  // The longest a flush waits for the line to take a byte before the line
  // counts as stalled, its carrier lost; 0 (the default): no limit. Kept
  // across ComClose and ComOpen.
  virtual void SetStallLimit(double seconds) = 0;
  // True when the carrier was lost because the line stalled; false again
  // at the next ComOpen.
  virtual bool Stalled() const = 0;

  // The drop file names the line the BBS handed over (DOOR32.SYS): its
  // comm handle, a telnet connection when `telnet`. The host knows what the
  // handle is (on Linux, a descriptor the door inherited). Taken only before
  // the first ComOpen and only when the host options named no line: they
  // win.
  virtual void UseDropFileLine(int comm_handle, bool telnet) = 0;
  // True when the line is a telnet connection: the line takes the client's
  // commands out of what it reads and doubles every 0xFF it sends, and a
  // program given the line must do the same.
  virtual bool SpeaksTelnet() const = 0;
  // On a telnet line, what the two sides have agreed on BINARY so far: a
  // program given the line goes on with it.
  virtual TelnetBinary TelnetAgreement() const { return {}; }
  // True when a BBS stands between the door and the caller and the door
  // cannot see what it does to the bytes: standard input and output, a
  // descriptor that is no telnet line (fd:N, DOOR32.SYS comm type 1), a
  // connection the door makes to the BBS. False where the door is the
  // telnet end itself or holds a device or pty.
  virtual bool RelayUnseen() const { return false; }

  // The caller's character set. The door's bytes are code page 437; on a
  // UTF-8 line what it sends goes as UTF-8 (Cp437TextToUtf8) and what the
  // caller types is read back to code page 437 (Utf8ToCp437). A program
  // given the line (the transfer) gets its bytes as they are. kAuto works
  // as code page 437 until the terminal has been asked (DetectAnsi) and the
  // answer set.
  // SetCharset sets it, CallerCharset tells it.
  virtual void SetCharset(Charset charset) = 0;
  virtual Charset CallerCharset() const = 0;

  // True once after the carrier-loss event was raised (then false until it is
  // raised again). A hang-up or termination signal from the host raises it
  // even while the line is not open: a local call ends on it too.
  virtual bool TakeCarrierLossEvent() = 0;
  // True when the line is open.
  virtual bool IsOpen() const = 0;
  // True when ComClose and ComOpen really release and take the line again
  // (a serial device); false for a pty, socket or standard input/output.
  virtual bool CanReopen() const = 0;
  // True when bytes already taken off the line wait to be read: a wait for
  // the line (Waiter::WaitForActivity) does not wake for them.
  virtual bool HasReadAhead() const = 0;
};

}  // namespace holtrane
