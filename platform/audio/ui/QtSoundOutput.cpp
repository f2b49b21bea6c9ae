#include "platform/audio/ui/QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMessageLogContext>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <thread>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Drops the sound server's notice that it is not there; a machine without
// sound stays quiet.
void DropNoServerNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("PulseAudioService:"))) return;
  if (g_previousHandler) g_previousHandler(type, context, text);
}

QAudioDevice OutputDevice() {
  static bool first = true;
  // The first look-up connects to the sound server.
  if (first) g_previousHandler = qInstallMessageHandler(DropNoServerNotice);
  const bool none = QMediaDevices::audioOutputs().isEmpty();
  if (first) qInstallMessageHandler(g_previousHandler);
  first = false;
  return none ? QAudioDevice() : QMediaDevices::defaultAudioOutput();
}

// 16-bit mono at a rate the device takes, 44.1 kHz where it can.
bool ChooseFormat(const QAudioDevice& device, QAudioFormat& format) {
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  for (int rate : {44100, 48000, device.preferredFormat().sampleRate()}) {
    if (rate <= 0) continue;
    format.setSampleRate(rate);
    if (device.isFormatSupported(format)) return true;
  }
  return false;
}

void SleepMs(qint64 ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

CQtSoundOutput::CQtSoundOutput() = default;
CQtSoundOutput::~CQtSoundOutput() = default;

void CQtSoundOutput::PlayTones(const std::vector<Tone>& tones) {
  const int ms = TonesDurationMs(tones);
  QElapsedTimer clock;
  clock.start();
  const QAudioDevice device = OutputDevice();
  QAudioFormat format;
  if (!device.isNull() && ms > 0 && ChooseFormat(device, format)) {
    std::vector<int16_t> samples = SynthesiseTones(tones, format.sampleRate());
    // A tail of silence, so that stopping at the end of the data does not
    // cut off what the device still holds.
    samples.insert(samples.end(), static_cast<size_t>(format.sampleRate() / 10), 0);
    QByteArray pcm(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 2));
    // The sink runs on a thread of its own with its own event loop, so the
    // caller blocks without dispatching its events.
    std::unique_ptr<QThread> thread(QThread::create([&] {
      QBuffer buffer(&pcm);
      buffer.open(QIODevice::ReadOnly);
      QAudioSink sink(device, format);
      QEventLoop loop;
      QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) loop.quit();
      });
      QTimer::singleShot(ms + 1000, &loop, &QEventLoop::quit);
      sink.start(&buffer);
      if (sink.error() == QAudio::NoError && sink.state() != QAudio::StoppedState) loop.exec();
      sink.stop();
    }));
    thread->start();
    thread->wait();
  }
  SleepMs(ms - clock.elapsed());
}

void CQtSoundOutput::PlayFileAsync(const std::string& path) {
  StopFile();
  const QString file = QString::fromStdString(path);
  if (file.isEmpty() || !QFileInfo(file).isFile()) return;
  const QAudioDevice device = OutputDevice();
  if (device.isNull()) return;
  m_effect = std::make_unique<QSoundEffect>(device);
  m_effect->setSource(QUrl::fromLocalFile(file));
  m_effect->play();
}

void CQtSoundOutput::StopFile() {
  if (!m_effect) return;
  m_effect->stop();
  m_effect.reset();
}

bool CQtSoundOutput::IsPlayingFile() const { return m_effect && m_effect->isPlaying(); }
