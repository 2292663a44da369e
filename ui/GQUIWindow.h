#pragma once
// The base of every dialog of the framework. It picks the parent (the given
// one, else GetDefaultParentWidget: the active Qt window or the host window
// wrapper), sets modality and window flags, and keeps its size and position
// per class in the geometry file (GetUIGeometryFile, INI format, key
// "Geometry/" + the most derived class name): restored at every show (a
// window without a stored geometry is centred on the screen under the mouse
// cursor), saved at every hide, at destruction and when the number of
// screens changes.
#include <QDialog>
#include <QString>

#include "text/GString.h"
#include "ui/native/GUIGeometryFile.h"

class GQUIWindow : public QDialog {
  Q_OBJECT

 public:
  explicit GQUIWindow(const GString& title, bool modal, QWidget* parent = nullptr);
  ~GQUIWindow() override;

  int exec() override;
  bool IsModalWindow() const { return mModal; }
  // The class name geometry is kept under; empty before the first show.
  const QString& ClassKey() const { return mClassKey; }
  // The geometry file as the file system names it.
  const QString& GeometryFile() const { return mGeometryFile; }
  void SetPersistGeometry(bool persist) { mPersistGeometry = persist; }
  bool PersistsGeometry() const { return mPersistGeometry; }

 public slots:
  // Shows, raises and activates the window and gives it the focus.
  void show();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SaveGeometry();
  void RestoreGeometry();
  void OnScreenCountChanged();

  bool mModal;
  QString mGeometryFile;
  QString mClassKey;
  bool mPersistGeometry;
};
