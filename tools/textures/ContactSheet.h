// One overview picture of every texture with its name, for reviewing the set by eye. Brushes
// are laid over a mid-grey checker so their alpha shows; the comics screens are shown
// repeated 2 x 2 and the papers cut across their wrap-around seam, so a seam would show too.
// The names are drawn with a small built-in bitmap font: the generator runs in the build
// without a display or installed fonts.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace pigmora::textures {

class ContactSheet {
public:
    enum class Show { Brush, Screen, Paper };

    void StartSection(const QString& title);
    // image: Format_ARGB32 with r = g = b for brushes and screens, Format_Grayscale8 for papers.
    void Add(const QString& label, const QImage& image, Show show);
    QImage Render() const;

private:
    struct Item {
        QString label;
        QImage picture;  // what the cell shows, already composed
    };
    struct Section {
        QString title;
        std::vector<Item> items;
    };
    std::vector<Section> m_Sections;
};

}  // namespace pigmora::textures
