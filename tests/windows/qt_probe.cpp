// A DLL with the static Qt that makes its own application object, as the
// plug-in does inside the host: QApplication on the platform asked for, a
// one-page PDF through QPdfWriter with an SVG drawn by QSvgRenderer, and a
// small dialog shown and grabbed to PNG as the system draws it.
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

const char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
    "<rect x='0' y='0' width='100' height='100' fill='#d02020'/>"
    "<circle cx='150' cy='50' r='40' fill='#2040d0'/></svg>";

}  // namespace

// 0 on success; 2 wrong platform, 3 bad SVG, 4 PDF, 5 dialog picture.
extern "C" __declspec(dllexport) int QtProbeRun(const wchar_t* platform, const wchar_t* pdfPath,
                                                const wchar_t* pngPath) {
  static int argc = 1;
  static char name[] = "qt_probe";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", QString::fromWCharArray(platform).toUtf8());
  int status = 0;
  {
    QApplication application(argc, argv);
    if (QApplication::platformName() != QString::fromWCharArray(platform))
      return 2;
    QSvgRenderer renderer{QByteArray(kSvg)};
    if (!renderer.isValid())
      return 3;
    {
      QPdfWriter pdf(QString::fromWCharArray(pdfPath));
      pdf.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter painter;
      if (!painter.begin(&pdf))
        return 4;
      renderer.render(&painter);
      painter.end();
    }
    QDialog dialog;
    dialog.setWindowTitle("Export to Connector...");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Connector:"));
    layout->addWidget(new QLineEdit("Proof"));
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    dialog.resize(320, 140);
    dialog.show();
    QApplication::processEvents();
    const QPixmap picture = dialog.grab();
    dialog.hide();
    if (picture.width() != 320 || picture.height() != 140 || !picture.save(QString::fromWCharArray(pngPath), "PNG"))
      status = 5;
  }
  return status;
}
