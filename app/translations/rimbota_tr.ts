<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="tr_TR">
  <context>
    <name>rimbota::TfrmMain</name>
    <message>
      <source>SEND TEXT</source>
      <translation>METİN GÖNDER</translation>
    </message>
    <message>
      <source>Text to send</source>
      <translation>Gönderilecek metin</translation>
    </message>
    <message>
      <source>Log</source>
      <translation>Günlük</translation>
    </message>
    <message>
      <source>Mode</source>
      <translation>Durum</translation>
    </message>
    <message>
      <source>Messages</source>
      <translation>İletiler</translation>
    </message>
    <message>
      <source>Show Rimbota</source>
      <translation>Rimbota'yı Göster</translation>
    </message>
    <message>
      <source>Hide Rimbota</source>
      <translation>Rimbota'yı Gizle</translation>
    </message>
    <message>
      <source>Options</source>
      <translation>Seçenekler</translation>
    </message>
    <message>
      <source>Close Rimbota</source>
      <translation>Rimbota'yı Kapat</translation>
    </message>
    <message>
      <source>Too long for one message: nothing sent</source>
      <translation>Tek ileti için çok uzun: hiçbir şey gönderilmedi</translation>
    </message>
    <message>
      <source>Settings unreadable: %1</source>
      <translation>Ayarlar okunamıyor: %1</translation>
    </message>
    <message>
      <source>Samsung D5500</source>
      <translation>Samsung D5500</translation>
    </message>
    <message>
      <source>Input Samsung Tv IP</source>
      <translation>Samsung TV'nin IP adresini girin</translation>
    </message>
    <message>
      <source>TV</source>
      <translation>TV</translation>
    </message>
    <message>
      <source>Allow this PC on the TV</source>
      <translation>Bu bilgisayara TV'de izin verin</translation>
    </message>
    <message>
      <source>The TV refuses this PC: allow it in the TV's settings</source>
      <translation>TV bu bilgisayarı reddediyor: TV'nin ayarlarından izin verin</translation>
    </message>
    <message>
      <source>The TV's question was not answered</source>
      <translation>TV'nin sorusu yanıtlanmadı</translation>
    </message>
    <message>
      <source>Settings</source>
      <translation>Ayarlar</translation>
    </message>
    <message>
      <source>Ok</source>
      <translation>Tamam</translation>
    </message>
    <message>
      <source>Error</source>
      <translation>Hata</translation>
    </message>
    <message>
      <source>Enter</source>
      <translation>Giriş</translation>
    </message>
    <message>
      <source>Down</source>
      <translation>Aşağı</translation>
    </message>
    <message>
      <source>Up</source>
      <translation>Yukarı</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Sağ</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Sol</translation>
    </message>
    <message>
      <source>Red</source>
      <translation>Kırmızı</translation>
    </message>
    <message>
      <source>Green</source>
      <translation>Yeşil</translation>
    </message>
    <message>
      <source>Yellow</source>
      <translation>Sarı</translation>
    </message>
    <message>
      <source>Cyan</source>
      <translation>Mavi</translation>
    </message>
    <message>
      <source>Tools</source>
      <translation>Araçlar</translation>
    </message>
    <message>
      <source>Info</source>
      <translation>Bilgi</translation>
    </message>
    <message>
      <source>Return</source>
      <translation>Geri</translation>
    </message>
    <message>
      <source>Exit</source>
      <translation>Çıkış</translation>
    </message>
    <message>
      <source>Mute</source>
      <translation>Sessiz</translation>
    </message>
    <message>
      <source>Power off</source>
      <translation>Kapat</translation>
    </message>
    <message>
      <source>Source</source>
      <translation>Kaynak</translation>
    </message>
    <message>
      <source>Rewind</source>
      <translation>Geri sar</translation>
    </message>
    <message>
      <source>Pause</source>
      <translation>Duraklat</translation>
    </message>
    <message>
      <source>Play</source>
      <translation>Oynat</translation>
    </message>
    <message>
      <source>Record</source>
      <translation>Kaydet</translation>
    </message>
    <message>
      <source>Stop</source>
      <translation>Durdur</translation>
    </message>
    <message>
      <source>Fast forward</source>
      <translation>İleri sar</translation>
    </message>
    <message>
      <source>Menu</source>
      <translation>Menü</translation>
    </message>
    <message>
      <source>Smart Hub</source>
      <translation>Smart Hub</translation>
    </message>
    <message>
      <source>Send text</source>
      <translation>Metin gönder</translation>
    </message>
    <message>
      <source>Samsung TV (%1)</source>
      <translation>Samsung TV (%1)</translation>
    </message>
    <message>
      <source>%1 (%2)</source>
      <translation>%1 (%2)</translation>
    </message>
    <message>
      <source>Sending to the Samsung TV</source>
      <translation>Komutlar Samsung TV'ye gidiyor</translation>
    </message>
    <message>
      <source>Apps</source>
      <translation>Uygulamalar</translation>
    </message>
    <message>
      <source>Asking the TV…</source>
      <translation>TV'ye soruluyor…</translation>
    </message>
    <message>
      <source>No apps</source>
      <translation>Uygulama yok</translation>
    </message>
    <message>
      <source>No apps from the TV: %1</source>
      <translation>TV uygulamalarını vermedi: %1</translation>
    </message>
    <message>
      <source>no TV of 2016 or later to ask</source>
      <translation>sorulacak 2016 veya sonrası bir TV yok</translation>
    </message>
    <message>
      <source>on</source>
      <translation>açık</translation>
    </message>
    <message>
      <source>standby</source>
      <translation>bekleme</translation>
    </message>
    <message>
      <source>off</source>
      <translation>kapalı</translation>
    </message>
    <message>
      <source>Sending to %1</source>
      <translation>Komutlar %1 cihazına gidiyor</translation>
    </message>
    <message>
      <source>TVs found</source>
      <translation>Bulunan TV'ler</translation>
    </message>
    <message>
      <source>'%1' is not a TV kind (legacy, ws or wss)</source>
      <translation>'%1' bir TV türü değil (legacy, ws veya wss)</translation>
    </message>
    <message>
      <source>The TV allows this PC</source>
      <translation>TV bu bilgisayara izin veriyor</translation>
    </message>
    <message>
      <source>The TV's certificate changed: if the TV was reset, use Forget this TV in Options</source>
      <translation>TV'nin sertifikası değişti: TV sıfırlandıysa Seçenekler'deki Bu TV'yi unut düğmesini kullanın</translation>
    </message>
    <message>
      <source>The TV is on</source>
      <translation>TV açıldı</translation>
    </message>
    <message>
      <source>The TV did not wake</source>
      <translation>TV uyanmadı</translation>
    </message>
    <message>
      <source>Waking the TV…</source>
      <translation>TV uyandırılıyor…</translation>
    </message>
    <message>
      <source>The TV could not be woken: %1</source>
      <translation>TV uyandırılamadı: %1</translation>
    </message>
    <message>
      <source>Forgot %1: pair it again at the next key</source>
      <translation>%1 unutuldu: bir sonraki tuşta yeniden eşleştirilecek</translation>
    </message>
    <message>
      <source>Nothing was kept for %1</source>
      <translation>%1 için saklanan bir şey yok</translation>
    </message>
    <message>
      <source>A TV of 2016 or later answered (%1)</source>
      <translation>2016 veya sonrası bir TV yanıt verdi (%1)</translation>
    </message>
    <message>
      <source>No newer TV answered: a 2010–2015 TV</source>
      <translation>Yeni bir TV yanıt vermedi: 2010–2015 TV</translation>
    </message>
    <message>
      <source>%1: check the TV's address in Options</source>
      <translation>%1: Seçenekler'de TV'nin adresini denetleyin</translation>
    </message>
  </context>
  <context>
    <name>rimbota::TfrmOptions</name>
    <message>
      <source>Samsung Tv Options</source>
      <translation>Samsung TV Seçenekleri</translation>
    </message>
    <message>
      <source>Samsung TV</source>
      <translation>Samsung TV</translation>
    </message>
    <message>
      <source>TV RemoteHost :</source>
      <translation>TV Adresi :</translation>
    </message>
    <message>
      <source>TV RemotePort :</source>
      <translation>TV Bağlantı Noktası :</translation>
    </message>
    <message>
      <source>TV Model :</source>
      <translation>TV Modeli :</translation>
    </message>
    <message>
      <source>Remote PC</source>
      <translation>Uzaktan Kumanda Eden Bilgisayar</translation>
    </message>
    <message>
      <source>PC Name :</source>
      <translation>Bilgisayar Adı :</translation>
    </message>
    <message>
      <source>PC RemoteHost :</source>
      <translation>Bilgisayar Adresi :</translation>
    </message>
    <message>
      <source>PC MacAdress :</source>
      <translation>Bilgisayar MAC Adresi :</translation>
    </message>
    <message>
      <source>Cancel</source>
      <translation>İptal</translation>
    </message>
    <message>
      <source>Ok</source>
      <translation>Tamam</translation>
    </message>
    <message>
      <source>Windows Acıldıgında Başlat</source>
      <translation>Windows Açıldığında Başlat</translation>
    </message>
    <message>
      <source>TV kind :</source>
      <translation>TV türü :</translation>
    </message>
    <message>
      <source>Automatic</source>
      <translation>Otomatik</translation>
    </message>
    <message>
      <source>2016 and later</source>
      <translation>2016 ve sonrası</translation>
    </message>
    <message>
      <source>2010–2015</source>
      <translation>2010–2015</translation>
    </message>
    <message>
      <source>Forget this TV</source>
      <translation>Bu TV'yi unut</translation>
    </message>
    <message>
      <source>Drops the pairing token and the certificate kept for this TV</source>
      <translation>Bu TV için saklanan eşleştirme belirtecini ve sertifikayı siler</translation>
    </message>
    <message>
      <source>Neither an IPv4 address (such as 192.168.1.33) nor a host name</source>
      <translation>Ne bir IPv4 adresi (192.168.1.33 gibi) ne de bir ana bilgisayar adı</translation>
    </message>
    <message>
      <source>The port is a whole number from 1 to 65535</source>
      <translation>Bağlantı noktası 1 ile 65535 arasında bir tam sayıdır</translation>
    </message>
  </context>
</TS>